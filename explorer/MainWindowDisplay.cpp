// What the main window shows of its session: each signal of the session, queued to the window
// thread, changes the widgets it names.

#include <QAction>
#include <QApplication>
#include <QFileDialog>
#include <QFileInfo>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>

#include "FileListView.h"
#include "MainWindow.h"
#include "ProgressPanel.h"
#include "TextFormat.h"

namespace explorer {
namespace {

// The icon of a player file by its lower-cased extension.
int iconFor(const QString& name) {
  const QString lower = name.toLower();
  const std::pair<const char*, int> kinds[] = {
      {".mp3", 0}, {".mp4", 1}, {".sm3", 2}, {".sm4", 3}, {".mp2", 5}};
  for (const auto& [extension, icon] : kinds)
    if (lower.endsWith(QLatin1String(extension))) return icon;
  return 4;
}

QString kilobytes(int64_t bytes) {
  return FormatThousands(bytes / 1024 + 1) + QStringLiteral("KB");
}

}  // namespace

void MainWindow::bindSession() {
  ExplorerSession* session = session_.get();
  // Queued also when the session emits on the window thread (an action's own text), so that the
  // window shows every text in the order it was emitted.
  const auto queued = Qt::QueuedConnection;
  connect(session, &ExplorerSession::listingChanged, this, &MainWindow::showListing, queued);
  connect(session, &ExplorerSession::totalsChanged, this, &MainWindow::showTotals, queued);
  connect(session, &ExplorerSession::selectionShowWanted, this, &MainWindow::showSelection, queued);
  connect(session, &ExplorerSession::statusChanged, this, &MainWindow::showStatus, queued);
  connect(
      session, &ExplorerSession::fileLabelsChanged, this,
      [this](const QString& name, const QString& size) {
        lFileName_->setText(name);
        lFileSize_->setText(size);
      },
      queued);
  connect(session, &ExplorerSession::actionsEnabled, this, &MainWindow::enableActions, queued);
  connect(
      session, &ExplorerSession::progressShown, this,
      [this](int images) { progress_->showFirst(images); }, queued);
  connect(
      session, &ExplorerSession::progressHidden, this, [this] { progress_->hideImages(); }, queued);
  connect(
      session, &ExplorerSession::repaintWanted, this, [this] { repaint(); }, queued);
  connect(session, &ExplorerSession::controlMessage, this, &MainWindow::showControlMessage, queued);
  session->setSaveDialog([this](const QString& suggested) { return askSaveTarget(suggested); });
}

void MainWindow::showListing(const QList<ListedFile>& files) {
  std::vector<FileListItem> items;
  items.reserve(static_cast<size_t>(files.size()));
  for (const ListedFile& file : files)
    items.push_back(
        {file.name, kilobytes(file.size), iconFor(file.name), file.size, file.modified});
  fileList_->setItems(std::move(items));
  listing_ = files;
}

void MainWindow::showTotals(const MemoryTotals& totals) {
  totals_ = totals;
  lTotalFiles_->clear();
  lTotalSpace_->clear();
  lAvailableFreeSpace_->clear();
  if (totals.total > 0) {
    lTotalFiles_->setText(FormatThousands(totals.files) + tr(" files listed"));
    lTotalSpace_->setText(kilobytes(totals.total));
    lAvailableFreeSpace_->setText(kilobytes(totals.free));
  }
  showSelection();
}

void MainWindow::showSelection() {
  lFileName_->clear();
  lFileSize_->clear();
  const int selected = fileList_->firstSelectedRow();
  if (selected < 0) return;
  const QString caption = fileList_->caption(selected);
  for (int row = 0; row < fileList_->count(); ++row) {
    if (fileList_->caption(row) != caption) continue;
    lFileName_->setText(caption);
    if (row < listing_.size())
      lFileSize_->setText(FormatThousands(listing_.at(row).size) + QStringLiteral("bytes"));
    return;
  }
}

void MainWindow::showStatus(int panel, const QString& text) {
  panels_[panel]->setText(text);
  emit statusPanelChanged(panel, text);
}

void MainWindow::enableActions(bool on) {
  if (!on) progress_->hideImages();
  for (QAction* action : {copyToPlayerButton_, copyToPcButton_, deleteButton_, refreshButton_,
                          copyToMenu_->menuAction(), formatItem_, refreshItem_})
    action->setEnabled(on);
  for (QAction* item : popupItemsButStop_) item->setEnabled(on);
  for (QMenu* menu : {fileMenu_, environmentMenu_, helpMenu_}) menu->menuAction()->setEnabled(on);
  fileList_->setEnabled(on);
  stopButton_->setEnabled(true);
  // Disabling took the keyboard focus from the list; give it back so the keys work again.
  if (on && isActiveWindow() && !QApplication::activeModalWidget()) fileList_->setFocus();
  update();
}

void MainWindow::showControlMessage(const QString& text, const QString& caption) {
  // Never modal and never taking the keyboard: the operation that raised it goes on, and Stop and
  // Escape keep working while it is up.
  auto* box = new QMessageBox(QMessageBox::Warning, caption, text, QMessageBox::Ok, this);
  box->setObjectName(QStringLiteral("ControlMessage"));
  box->setAttribute(Qt::WA_DeleteOnClose);
  box->setAttribute(Qt::WA_ShowWithoutActivating);
  box->setWindowModality(Qt::NonModal);
  box->show();
}

QString MainWindow::askSaveTarget(const QString& suggested) {
  QFileDialog dialog(this, tr("Copy to PC"));
  dialog.setObjectName(QStringLiteral("SaveDialog"));
  dialog.setAcceptMode(QFileDialog::AcceptSave);
  dialog.setFileMode(QFileDialog::AnyFile);
  dialog.setDefaultSuffix(QString());
  if (QFileInfo(suggested).isAbsolute()) {
    dialog.setDirectory(QFileInfo(suggested).absolutePath());
    dialog.selectFile(QFileInfo(suggested).fileName());
  } else {
    dialog.selectFile(suggested);
  }
  return dialog.exec() == QDialog::Accepted && !dialog.selectedFiles().isEmpty()
             ? dialog.selectedFiles().first()
             : QString();
}

}  // namespace explorer
