// The window routines the background operations call from their threads.

#include <QApplication>
#include <QFileDialog>
#include <QFileInfo>
#include <QLabel>
#include <QMenu>
#include <future>

#include "FileListView.h"
#include "MainWindow.h"
#include "Operations.h"
#include "PlayerControl.h"
#include "ProgressPanel.h"
#include "TextFormat.h"

namespace explorer {
namespace {

// The icon of a player file by its lower-cased extension.
int iconFor(const QString& name) {
  const QString lower = name.toLower();
  const std::pair<const char*, int> kinds[] = {
      {".mp3", 0}, {".mp4", 1}, {".sm3", 2}, {".sm4", 3}, {".mp2", 5}};
  // Only the end of the name counts: "A.MP3" gives 0, while "a.mp3.txt" matches nothing and gets
  // the general icon 4.
  for (const auto& [extension, icon] : kinds)
    if (lower.endsWith(QLatin1String(extension))) return icon;
  return 4;
}

QString kilobytes(int64_t bytes) {
  // Whole kilobytes plus one, so a small file never shows as zero: 0 bytes gives 1KB, 1500 gives
  // 2KB, and exactly 1024 also gives 2KB.
  return FormatThousands(bytes / 1024 + 1) + QStringLiteral("KB");
}

}  // namespace

// True on every thread but the window's, and on the window thread when operations_ is not yet set
// or nothing is running. Callers that get false fall back on listing_ or the stored totals.
bool MainWindow::mayReadControlHere() const {
  // The window thread never waits for a running operation's turn on the control; it uses what the
  // window last read instead.
  return !onWindowThread() || !operations_ || !operations_->busy();
}

void MainWindow::FillFileList() {
  // The list already shows what the window last read.
  if (!mayReadControlHere()) return;
  // The control is read on the calling thread into a local listing, and only the finished result
  // travels to the window thread.
  Listing read;
  const int32_t count = control_.GetFileCountInExternalMemory();
  for (int32_t i = 0; i < count; ++i) {
    read.names.push_back(control_.GetFileNameInExternalMemory(i));
    read.sizes.push_back(control_.GetFileSizeInExternalMemory(i));
  }
  // The lambda is mutable because it moves its captured listing out at the end; the items must be
  // built from it before that.
  post([this, read = std::move(read)]() mutable {
    std::vector<FileListItem> items;
    items.reserve(read.names.size());
    for (size_t i = 0; i < read.names.size(); ++i)
      items.push_back({read.names[i], kilobytes(read.sizes[i]), iconFor(read.names[i])});
    // List and listing_ change in the same posted step, so row i of the list and entry i of
    // listing_ describe the same file. showSelectionNow relies on this to find sizes by row.
    fileList_->setItems(std::move(items));
    listing_ = std::move(read);
  });
}

void MainWindow::ShowMemoryTotals() {
  struct Totals {
    int32_t total = 0, free = 0, count = 0;
    // Stays false when the control may not be read here; the posted step then keeps the stored
    // totals instead of overwriting them with these zeros, but still redraws the labels.
    bool fresh = false;
  } totals;
  if (mayReadControlHere()) {
    totals = {control_.GetTotalSpaceInExternalMemory(), control_.GetFreeSpaceInExternalMemory(),
              control_.GetFileCountInExternalMemory(), true};
  }
  post([this, totals] {
    if (totals.fresh) {
      totalSpace_ = totals.total;
      freeSpace_ = totals.free;
      fileCount_ = totals.count;
    }
    lTotalFiles_->clear();
    lTotalSpace_->clear();
    lAvailableFreeSpace_->clear();
    // A total of zero leaves all three labels empty rather than showing "1KB" from the rounding in
    // kilobytes.
    if (totalSpace_ > 0) {
      lTotalFiles_->setText(FormatThousands(fileCount_) + QStringLiteral(" files listed"));
      lTotalSpace_->setText(kilobytes(totalSpace_));
      lAvailableFreeSpace_->setText(kilobytes(freeSpace_));
    }
    showSelectionNow();
  });
}

void MainWindow::ShowSelection() {
  post([this] { showSelectionNow(); });
}

// Must run on the window thread, since it reads the list and listing_ directly. The selected row
// is looked up again by caption, so with equal captions the first one supplies the size. With
// nothing selected both labels stay empty.
void MainWindow::showSelectionNow() {
  lFileName_->clear();
  lFileSize_->clear();
  const int selected = fileList_->firstSelectedRow();
  if (selected < 0) return;
  const QString caption = fileList_->caption(selected);
  for (int row = 0; row < fileList_->count(); ++row) {
    if (fileList_->caption(row) != caption) continue;
    lFileName_->setText(caption);
    // A row beyond listing_ shows its name without a size.
    if (static_cast<size_t>(row) < listing_.sizes.size())
      lFileSize_->setText(FormatThousands(listing_.sizes[static_cast<size_t>(row)]) +
                          QStringLiteral("bytes"));
    return;
  }
}

void MainWindow::EnableUi(bool on) {
  post([this, on] {
    if (!on) progress_->hideImages();
    for (QAction* action : {copyToPlayerButton_, copyToPcButton_, deleteButton_, refreshButton_,
                            copyToMenu_->menuAction(), formatItem_, refreshItem_})
      action->setEnabled(on);
    for (QAction* item : popupItemsButStop_) item->setEnabled(on);
    for (QMenu* menu : {fileMenu_, environmentMenu_, helpMenu_}) menu->menuAction()->setEnabled(on);
    fileList_->setEnabled(on);
    // Stop stays usable in both states, as it is needed most while the rest is disabled.
    stopButton_->setEnabled(true);
    // Disabling took the keyboard focus from the list; give it back so the keys work again.
    if (on && isActiveWindow() && !QApplication::activeModalWidget()) fileList_->setFocus();
    update();
  });
}

void MainWindow::HideProgress() {
  post([this] { progress_->hideImages(); });
}

void MainWindow::ShowFileInfo(const QString& kind, const QString& name) {
  // A kind of "." means name is a path on the PC, so size and short name come from the file
  // system. Otherwise name is a player file, sized from the control or, when that may not be read
  // here, from listing_.
  if (kind == QLatin1String(".")) {
    const QFileInfo file(name);
    const QString size =
        file.exists() ? FormatThousands(file.size()) + QStringLiteral(" bytes") : QString();
    return setFileLabels(file.fileName(), size);
  }
  if (!mayReadControlHere()) {
    // The search itself is posted because listing_ is replaced on the window thread. A name that
    // is not listed still gets its label, with an empty size.
    return post([this, name] {
      for (size_t i = 0; i < listing_.names.size(); ++i)
        if (listing_.names[i] == name)
          return setFileLabels(name, FormatThousands(listing_.sizes[i]) + QStringLiteral(" bytes"));
      setFileLabels(name, {});
    });
  }
  QString size;
  const int32_t count = control_.GetFileCountInExternalMemory();
  for (int32_t i = 0; i < count; ++i) {
    if (control_.GetFileNameInExternalMemory(i) == name) {
      size = FormatThousands(control_.GetFileSizeInExternalMemory(i)) + QStringLiteral(" bytes");
      // The first matching entry decides; without a match size stays empty.
      break;
    }
  }
  setFileLabels(name, size);
}

void MainWindow::Repaint() {
  post([this] { repaint(); });
}

void MainWindow::setStatusPanel(int panel, const QString& text) {
  // The arguments are captured by value for the later run, and the signal is emitted on the window
  // thread after the label has its text. The panel number must be a valid index into panels_.
  post([this, panel, text] {
    panels_[panel]->setText(text);
    emit statusPanelChanged(panel, text);
  });
}

void MainWindow::setFileLabels(const QString& name, const QString& size) {
  post([this, name, size] {
    lFileName_->setText(name);
    lFileSize_->setText(size);
  });
}

// Set directly rather than posted, so the caller's change takes effect before any widget update it
// has queued.
void MainWindow::setUiBusy(bool busy) { uiBusy_ = busy; }

// Returns the chosen path, or an empty string when the user cancels or the window closes while an
// operation waits.
QString MainWindow::askSaveTarget(const QString& suggested) {
  auto ask = [this, suggested] {
    QFileDialog dialog(this, QStringLiteral("Copy to PC"));
    dialog.setObjectName(QStringLiteral("SaveDialog"));
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setDefaultSuffix(QString());
    // An absolute suggestion also sets the starting folder; a bare name leaves the dialog's own
    // folder in place.
    if (QFileInfo(suggested).isAbsolute()) {
      dialog.setDirectory(QFileInfo(suggested).absolutePath());
      dialog.selectFile(QFileInfo(suggested).fileName());
    } else {
      dialog.selectFile(suggested);
    }
    return dialog.exec() == QDialog::Accepted && !dialog.selectedFiles().isEmpty()
               ? dialog.selectedFiles().first()
               : QString();
  };
  // The window thread has to ask directly: waiting below for a call queued to itself would block
  // the very event loop that should run it.
  if (onWindowThread()) return ask();
  // The operation waits for the user, but gives up when the window is closing so that closing
  // never waits on a dialog nobody will answer.
  auto answer = std::make_shared<std::promise<QString>>();
  std::future<QString> future = answer->get_future();
  QMetaObject::invokeMethod(
      this, [answer, ask] { answer->set_value(ask()); }, Qt::QueuedConnection);
  // Waiting in 50 ms slices lets closing_ be noticed soon after it is set, without an answer from
  // the dialog.
  while (future.wait_for(std::chrono::milliseconds(50)) != std::future_status::ready)
    if (closing_) return {};
  return future.get();
}

}  // namespace explorer
