// What the user's clicks, keys and drops start.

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

#include "FileListView.h"
#include "MainWindow.h"
#include "Operations.h"
#include "PlayerControl.h"
#include "ProgressPanel.h"

namespace explorer {

void MainWindow::bindUserActions() {
  connect(fileList_, &FileListView::clicked, this, &MainWindow::listClicked);
  // Choosing with the keyboard shows the file's name and size as a click does.
  connect(fileList_, &FileListView::selectionChanged, this, [this] { showSelectionNow(); });
  connect(fileList_, &FileListView::deleteKeyPressed, this, [this] {
    if (!uiBusy_) deleteSelected();
  });
  connect(fileList_, &FileListView::renameStarted, this, [this] { uiBusy_ = true; });
  connect(fileList_, &FileListView::renameFinished, this,
          [this](const QString& oldCaption, const QString& newCaption) {
            operations_->startRename(newCaption, oldCaption);
          });
  // Nothing was started: the list is free again.
  connect(fileList_, &FileListView::renameCancelled, this, [this] { uiBusy_ = false; });
  connect(fileList_, &FileListView::dragOverRow, this, [this](int row) { dropIndex_ = row; });
  connect(fileList_, &FileListView::internalDropped, this, [this] {
    QStringList names;
    for (int row : fileList_->selectedRows()) names << fileList_->caption(row);
    operations_->startReplace(names, fileList_->firstSelectedRow(), dropIndex_);
  });
  connect(fileList_, &FileListView::contextMenuRequested, this,
          [this](const QPoint& position) { popupMenu_->popup(position); });
  fileList_->setOnShellDrop([this](const QStringList& files) {
    if (!operations_->busy()) operations_->startCopyDragAndDrop(files);
  });
}

void MainWindow::copyPcFilesToPlayer() {
  if (operations_->busy()) return;
  if (openDialog_->exec() != QDialog::Accepted) return;
  const QStringList chosen = openDialog_->selectedFiles();
  if (chosen.isEmpty()) return;
  openDialog_->setDirectory(QFileInfo(chosen.first()).absolutePath());
  if (chosen.size() > 1)
    operations_->startCopyMultipleFiles(chosen);
  else
    operations_->startCopy(chosen.first());
}

void MainWindow::copyPlayerFilesToPc() {
  if (operations_->busy()) return;
  QStringList names;
  for (int row : fileList_->selectedRows()) names << fileList_->caption(row);
  if (names.isEmpty()) return;
  operations_->startCopyToPc(names);
}

void MainWindow::deleteSelected() {
  if (operations_->busy()) return;
  QStringList names;
  QList<int> rows = fileList_->selectedRows();
  for (int row : rows) names << fileList_->caption(row);
  if (names.isEmpty()) return;
  operations_->startDelete(names, rows);
}

void MainWindow::formatMemory() {
  const auto answer = QMessageBox::warning(
      this, windowTitle(),
      QStringLiteral("Formatting will destroy all files in the external memory.\r\n\r\n"
                     "Are you sure you want to continue?"),
      QMessageBox::Ok | QMessageBox::Cancel, QMessageBox::Cancel);
  if (answer == QMessageBox::Ok) operations_->startFormat();
}

void MainWindow::refreshList() {
  if (!operations_->busy()) operations_->startGetFileInfo();
}

void MainWindow::refreshFromScratch() { operations_->startRefresh(); }

void MainWindow::stop() {
  control_.Stop();
  control_.setRetry(0);
  setStatusPanel(0, QStringLiteral("Broken by user"));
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
  ShowMemoryTotals();
  ShowSelection();
}

void MainWindow::showControlMessage(const QString& text, const QString& caption) {
  // Not modal: the operation that raised it goes on, as the control's message boxes do not wait
  // for the explorer.
  auto* box = new QMessageBox(QMessageBox::Warning, caption, text, QMessageBox::Ok, this);
  box->setAttribute(Qt::WA_DeleteOnClose);
  box->open();
}

}  // namespace explorer
