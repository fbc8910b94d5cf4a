// What the user's clicks, keys and drops start: the window gathers what the action needs (the
// selection, a dialog's answer) and hands it to the session.

#include <QActionGroup>
#include <QDesktopServices>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QFontDialog>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QUrl>

#include "ExplorerSettings.h"
#include "FileListView.h"
#include "MainWindow.h"

namespace explorer {

void MainWindow::bindUserActions() {
  ExplorerSession* session = session_.get();
  connect(fileList_, &FileListView::clicked, this, &MainWindow::listClicked);
  // Choosing with the keyboard shows the file's name and size as a click does.
  connect(fileList_, &FileListView::selectionChanged, this, &MainWindow::showSelection);
  connect(fileList_, &FileListView::deleteKeyPressed, this, [this] {
    if (!session_->uiBusy()) deleteSelected();
  });
  connect(fileList_, &FileListView::renameStarted, session, &ExplorerSession::renameStarted);
  connect(fileList_, &FileListView::renameFinished, session, &ExplorerSession::rename);
  // Nothing was started: the list is free again.
  connect(fileList_, &FileListView::renameCancelled, session, &ExplorerSession::renameCancelled);
  connect(fileList_, &FileListView::dragOverRow, this, [this](int row) { dropIndex_ = row; });
  connect(fileList_, &FileListView::internalDropped, this,
          [this] { session_->move(selectedNames(), fileList_->firstSelectedRow(), dropIndex_); });
  connect(fileList_, &FileListView::contextMenuRequested, this,
          [this](const QPoint& position) { popupMenu_->popup(position); });
  fileList_->setOnShellDrop([session](const QStringList& files) { session->copyDropped(files); });
  // Files dragged out go through the session's private folder: at once when they were received
  // before, else a drag out receives them (the window never waits for the player) and the user
  // drags again.
  fileList_->setDragOutUrls(
      [this](const QList<int>& rows) { return session_->dragOutUrls(listedFiles(rows)); });
  connect(fileList_, &FileListView::outwardDragUnserved, this, [this](const QList<int>& rows) {
    if (!session_->uiBusy()) session_->receiveForDrag(listedFiles(rows));
  });
}

QList<ListedFile> MainWindow::listedFiles(const QList<int>& rows) const {
  QList<ListedFile> files;
  for (int row : rows)
    if (row >= 0 && row < listing_.size()) files << listing_.at(row);
  return files;
}

QStringList MainWindow::selectedNames() const {
  QStringList names;
  for (int row : fileList_->selectedRows()) names << fileList_->caption(row);
  return names;
}

void MainWindow::copyPcFilesToPlayer() {
  if (session_->busy()) return;
  if (openDialog_->exec() != QDialog::Accepted) return;
  const QStringList chosen = openDialog_->selectedFiles();
  if (chosen.isEmpty()) return;
  openDialog_->setDirectory(QFileInfo(chosen.first()).absolutePath());
  session_->copyToPlayer(chosen);
}

void MainWindow::copyPlayerFilesToPc() { session_->copyToPc(selectedNames()); }

void MainWindow::deleteSelected() {
  const QStringList names = selectedNames();
  if (session_->busy() || names.isEmpty()) return;
  if (readConfirmChanges()) {
    const QString question =
        names.size() == 1
            ? tr("Delete \"%1\" from the player's card?").arg(names.first())
            : tr("Delete the %1 selected files from the player's card?").arg(names.size());
    if (QMessageBox::question(this, windowTitle(), question, QMessageBox::Yes | QMessageBox::No,
                              QMessageBox::No) != QMessageBox::Yes)
      return;
  }
  session_->deleteFiles(names, fileList_->selectedRows());
}

void MainWindow::formatMemory() {
  if (readConfirmChanges()) {
    const auto answer =
        QMessageBox::warning(this, windowTitle(),
                             tr("Formatting will destroy all files in the external memory.\r\n\r\n"
                                "Are you sure you want to continue?"),
                             QMessageBox::Ok | QMessageBox::Cancel, QMessageBox::Cancel);
    if (answer != QMessageBox::Ok) return;
  }
  session_->format();
}

void MainWindow::chooseFont() {
  QFontDialog dialog(font(), this);
  dialog.setObjectName(QStringLiteral("FontDialog"));
  dialog.setOption(QFontDialog::DontUseNativeDialog);
  // The window keeps its size: the dialog gives the name and the style.
  auto apply = [this](const QFont& chosen) {
    QFont changed = font();
    changed.setFamilies(chosen.families());
    changed.setStyleName(chosen.styleName());
    changed.setBold(chosen.bold());
    changed.setItalic(chosen.italic());
    changed.setUnderline(chosen.underline());
    changed.setStrikeOut(chosen.strikeOut());
    setFont(changed);
  };
  if (auto* buttons = dialog.findChild<QDialogButtonBox*>()) {
    QPushButton* applyButton = buttons->addButton(QDialogButtonBox::Apply);
    connect(applyButton, &QPushButton::clicked, this,
            [&dialog, apply] { apply(dialog.currentFont()); });
  }
  if (dialog.exec() == QDialog::Accepted) apply(dialog.selectedFont());
}

void MainWindow::setViewStyle(int style) {
  viewButtons_->actions().at(style)->setChecked(true);
  fileList_->setViewStyle(static_cast<FileListView::ViewStyle>(style));
}

void MainWindow::openSite(const QString& address) { QDesktopServices::openUrl(QUrl(address)); }

void MainWindow::listClicked() {
  session_->userActs();
  // What the session last read: the window never waits for the control.
  showTotals(totals_);
}

}  // namespace explorer
