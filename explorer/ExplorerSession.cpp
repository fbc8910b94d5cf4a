#include "ExplorerSession.h"

#include <QFileInfo>
#include <QThread>
#include <QTimer>
#include <algorithm>
#include <future>

#include "DragOutFolder.h"
#include "OperationContext.h"
#include "Operations.h"
#include "Pauser.h"
#include "PlayerControl.h"
#include "ProgressPanel.h"
#include "TextFormat.h"
#include "plyrlink_errors.h"

namespace explorer {
namespace {

// Rates from this figure up are not shown: they come from transfers too short to measure.
constexpr double kShownRateLimit = 102400;
// A transfer's time left is shown once it has run this long, so that the estimate means something.
constexpr double kTimeLeftAfterSeconds = 2;
// How often files handed over during an operation look for its end.
constexpr int kPendingFilesPollMs = 200;
// How often an operation waiting for the save dialog looks whether the session is closing.
constexpr auto kSaveDialogPoll = std::chrono::milliseconds(50);

}  // namespace

ExplorerSession::ExplorerSession(PlayerControl& control, Pauser& pauser, QObject* parent)
    : QObject(parent),
      control_(control),
      pauser_(pauser),
      dragOut_(std::make_unique<DragOutFolder>()) {
  operations_ = std::make_unique<Operations>(control_, *this, pauser_);
  pendingTimer_ = new QTimer(this);
  pendingTimer_->setInterval(kPendingFilesPollMs);
  connect(pendingTimer_, &QTimer::timeout, this, &ExplorerSession::copyPendingFiles);

  ControlEvents events;
  events.onError = [this](int32_t code, const QString& message) { myVoxaError(code, message); };
  events.onMessage = [this](const QString& message) { myVoxaMessage(message); };
  events.onSend = [this](int32_t current, int32_t total, double bps) {
    myVoxaSend(current, total, bps);
  };
  events.onReceive = [this](int32_t current, int32_t total, double bps) {
    myVoxaReceive(current, total, bps);
  };
  events.onCopy = [this](int32_t current, int32_t total, double bps) {
    myVoxaCopy(current, total, bps);
  };
  events.onStop = [this] { myVoxaStop(); };
  events.onMessageBox = [this](const QString& text, const QString& caption) {
    myVoxaMessageBox(text, caption);
  };
  control_.setEvents(std::move(events));
}

ExplorerSession::~ExplorerSession() { close(); }

void ExplorerSession::close() {
  if (closing_.exchange(true)) return;
  pendingTimer_->stop();
  pauser_.cancel();
  // Stops the control's method and waits for every operation thread.
  operations_.reset();
  control_.setEvents({});
}

bool ExplorerSession::busy() const { return operations_ && operations_->busy(); }

bool ExplorerSession::onSessionThread() const { return QThread::currentThread() == thread(); }

void ExplorerSession::setSaveDialog(std::function<QString(const QString&)> dialog) {
  saveDialog_ = std::move(dialog);
}

// User actions.

void ExplorerSession::start() {
  if (closing_) return;
  suppressErrors_ = true;
  operations_->startRefresh();
}

void ExplorerSession::copyWhenIdle(const QStringList& pcFiles) {
  if (closing_ || pcFiles.isEmpty()) return;
  pendingFiles_ += pcFiles;
  copyPendingFiles();
  if (!pendingFiles_.isEmpty()) pendingTimer_->start();
}

void ExplorerSession::copyPendingFiles() {
  if (busy() || closing_) return;
  pendingTimer_->stop();
  copyDropped(std::exchange(pendingFiles_, {}));
}

void ExplorerSession::copyToPlayer(const QStringList& pcFiles) {
  if (busy() || closing_ || pcFiles.isEmpty()) return;
  userActs();
  if (pcFiles.size() > 1)
    operations_->startCopyMultipleFiles(pcFiles);
  else
    operations_->startCopy(pcFiles.first());
}

void ExplorerSession::copyDropped(const QStringList& pcFiles) {
  if (busy() || closing_ || pcFiles.isEmpty()) return;
  userActs();
  operations_->startCopyDragAndDrop(pcFiles);
}

void ExplorerSession::copyToPc(const QStringList& names) {
  if (busy() || closing_ || names.isEmpty()) return;
  userActs();
  operations_->startCopyToPc(names);
}

QList<QUrl> ExplorerSession::dragOutUrls(const QList<ListedFile>& files) const {
  return dragOut_->urlsFor(files);
}

void ExplorerSession::receiveForDrag(const QList<ListedFile>& files) {
  if (busy() || closing_ || files.isEmpty()) return;
  userActs();
  if (const QString refusal = operations_->startReceiveForDrag(files, *dragOut_);
      !refusal.isEmpty())
    showStatus(StatusKind::Error, refusal);
}

void ExplorerSession::deleteFiles(const QStringList& names, const QList<int>& rows) {
  if (busy() || closing_ || names.isEmpty()) return;
  userActs();
  operations_->startDelete(names, rows);
}

void ExplorerSession::format() {
  if (closing_) return;
  userActs();
  operations_->startFormat();
}

void ExplorerSession::refreshList() {
  if (busy() || closing_) return;
  userActs();
  operations_->startGetFileInfo();
}

void ExplorerSession::refreshFromScratch() {
  if (closing_) return;
  userActs();
  operations_->startRefresh();
}

void ExplorerSession::refreshIfIdle() {
  if (busy() || closing_) return;
  suppressErrors_ = true;
  operations_->startRefresh();
}

void ExplorerSession::stop() {
  // With nothing running there is nothing to break, and nothing to say.
  const OperationKind running = operations_ ? operations_->running() : OperationKind::None;
  if (running == OperationKind::None) return;
  if (running == OperationKind::Format) {
    // The player cannot be stopped once it formats: breaking the control's wait would claim a
    // stop that does not happen.
    showStatus(StatusKind::User, tr("A format cannot be stopped; it will finish."));
    return;
  }
  operations_->requestStop();
  control_.setRetry(0);
  showStatus(StatusKind::User, tr("Broken by user"));
}

void ExplorerSession::renameStarted() { uiBusy_ = true; }

void ExplorerSession::renameCancelled() { uiBusy_ = false; }

void ExplorerSession::rename(const QString& oldName, const QString& newName) {
  if (closing_) return;
  userActs();
  operations_->startRename(newName, oldName);
}

void ExplorerSession::move(const QStringList& names, int firstSelectedRow, int dropIndex) {
  if (closing_) return;
  userActs();
  operations_->startReplace(names, firstSelectedRow, dropIndex);
}

void ExplorerSession::userActs() {
  std::lock_guard lock(statusMutex_);
  held_ = Held::Nothing;
}

// The control's events.

void ExplorerSession::myVoxaError(int32_t code, const QString& message) {
  if (suppressErrors_) return;
  // A file of that name is on the player already: the rest of the job would meet it again.
  if (code == PLYRLINK_ERROR_FILE_EXISTS) {
    showStatus(StatusKind::Error, message);
    control_.Stop();
  } else if (code == PLYRLINK_ERROR_PORT_NOT_STABLE) {
    // A passing state: the control is still trying.
    showStatus(StatusKind::Message, tr("통신 에러 복구중입니다."));
  } else {
    showStatus(StatusKind::Error, message);
  }
}

void ExplorerSession::myVoxaMessage(const QString& message) {
  showStatus(StatusKind::Message, message);
}

void ExplorerSession::myVoxaSend(int32_t current, int32_t total, double bps) {
  progressEvent(current, total, bps, tr(" bytes sent"), true);
}

void ExplorerSession::myVoxaReceive(int32_t current, int32_t total, double bps) {
  progressEvent(current, total, bps, tr(" bytes received"), true);
}

void ExplorerSession::myVoxaCopy(int32_t current, int32_t total, double bps) {
  progressEvent(current, total, bps, tr(" bytes processed"), false);
}

void ExplorerSession::myVoxaStop() {
  EnableUi(true);
  uiBusy_ = false;
}

void ExplorerSession::myVoxaMessageBox(const QString& text, const QString& caption) {
  std::lock_guard lock(statusMutex_);
  if (closing_) return;
  // The control raises the same box again on every copy (a missing library): once in a session is
  // enough, afterwards the status bar says it.
  if (!shownMessages_.contains(text)) {
    shownMessages_.insert(text);
    emit controlMessage(text, caption);
  } else if (held_ == Held::Nothing) {
    const QString line = caption.isEmpty() ? text : caption + QStringLiteral(": ") + text;
    emit statusChanged(0, line);
  }
}

void ExplorerSession::showStatus(StatusKind kind, const QString& text) {
  // Decided and emitted under one lock, so that the window sees the texts in this order.
  std::lock_guard lock(statusMutex_);
  if (closing_) return;
  // The first error of what the user started stays readable until the user acts again: the
  // control's later texts ("STOPPED...", "Ready...") and the errors that follow from the first
  // would hide the reason. A batch's summary stays likewise, unless an error comes.
  switch (kind) {
    case StatusKind::User:
      held_ = Held::Nothing;
      break;
    case StatusKind::Error:
      if (held_ == Held::Error) return;
      held_ = Held::Error;
      break;
    case StatusKind::Summary:
      if (held_ == Held::Error) return;
      held_ = Held::Summary;
      break;
    case StatusKind::Message:
      if (held_ != Held::Nothing) return;
      break;
  }
  emit statusChanged(0, text);
}

void ExplorerSession::progressEvent(int32_t current, int32_t total, double bps, const QString& what,
                                    bool limitRate) {
  int shown = 0;
  if (current > 0 && total != 0)
    shown = static_cast<int>(std::min<int64_t>(ProgressPanel::kImages,
                                               int64_t{ProgressPanel::kImages} * current / total));
  if (!closing_) emit progressShown(shown);
  const QString whereAndWhen = batchAndTimeLeft(current, total);
  if (limitRate && bps >= kShownRateLimit) return;
  // A link that measures no rate reports 0: "0 kbps" would only mislead.
  if (bps > 0) {
    double highest = maxRate_.load();
    while (bps > highest && !maxRate_.compare_exchange_weak(highest, bps)) {
    }
    setStatusPanel(1, rateText(bps));
    // The job's highest rate follows the current one, so that the two never disagree.
    setStatusPanel(2, QStringLiteral("MAX ") + rateText(std::max(highest, bps)));
  }
  showStatus(StatusKind::Message, FormatThousands(current) + what + whereAndWhen);
}

QString ExplorerSession::batchAndTimeLeft(int32_t current, int32_t total) {
  std::lock_guard lock(progressMutex_);
  const auto now = std::chrono::steady_clock::now();
  // A count that starts again is the next transfer.
  if (lastCurrent_ < 0 || current < lastCurrent_) transferStart_ = now;
  lastCurrent_ = current;
  QString text;
  if (batchCount_ > 1) text += tr(", file %1 of %2").arg(batchNumber_).arg(batchCount_);
  const auto elapsed = std::chrono::duration<double>(now - transferStart_).count();
  if (elapsed >= kTimeLeftAfterSeconds && current > 0 && total > current) {
    const auto left = static_cast<int64_t>(elapsed * (total - current) / current + 0.5);
    text += left >= 120 ? tr(", about %1 minutes left").arg(left / 60)
                        : tr(", about %1 seconds left").arg(std::max<int64_t>(left, 2));
  }
  return text;
}

void ExplorerSession::fileBegins(int number, int count) {
  std::lock_guard lock(progressMutex_);
  batchNumber_ = number;
  batchCount_ = count;
  lastCurrent_ = -1;
}

void ExplorerSession::batchEnded(Batch batch, int done, int count) {
  {
    std::lock_guard lock(progressMutex_);
    batchNumber_ = batchCount_ = 0;
  }
  // The plural is spelled out: the program runs without a translator for English.
  QString text;
  switch (batch) {
    case Batch::CopyToPlayer:
      text = done != count ? tr("%1 of %2 files copied to the player").arg(done).arg(count)
             : count == 1  ? tr("1 file copied to the player")
                           : tr("%1 files copied to the player").arg(count);
      break;
    case Batch::CopyToPc:
      text = done != count ? tr("%1 of %2 files copied to the PC").arg(done).arg(count)
             : count == 1  ? tr("1 file copied to the PC")
                           : tr("%1 files copied to the PC").arg(count);
      break;
    case Batch::DragOut:
      text = done != count ? tr("%1 of %2 files received for dragging out").arg(done).arg(count)
             : count == 1  ? tr("1 file is ready: drag it out again")
                           : tr("%1 files are ready: drag them out again").arg(count);
      break;
    case Batch::Delete:
      text = done != count ? tr("%1 of %2 files deleted").arg(done).arg(count)
             : count == 1  ? tr("1 file deleted")
                           : tr("%1 files deleted").arg(count);
      break;
  }
  // An error of the batch stays in front of its summary.
  showStatus(StatusKind::Summary, text);
}

// The window routines.

void ExplorerSession::listedAgain(bool succeeded) {
  std::lock_guard lock(listingMutex_);
  listingReadable_ = succeeded;
}

void ExplorerSession::FillFileList() {
  QList<ListedFile> read;
  bool readable;
  {
    std::lock_guard lock(listingMutex_);
    read = listing_;
    readable = listingReadable_;
  }
  // The window thread never waits for an operation's turn on the control, and a failed listing
  // leaves nothing to read: the window then shows again what was read before.
  if (!onSessionThread() && readable) {
    read.clear();
    const int32_t count = control_.GetFileCountInExternalMemory();
    for (int32_t i = 0; i < count; ++i)
      read.append({control_.GetFileNameInExternalMemory(i), control_.GetFileSizeInExternalMemory(i),
                   control_.GetFileDateTimeInExternalMemory(i)});
    std::lock_guard lock(listingMutex_);
    listing_ = read;
  }
  if (!closing_) emit listingChanged(read);
}

void ExplorerSession::ShowMemoryTotals() {
  MemoryTotals totals;
  bool readable;
  {
    std::lock_guard lock(listingMutex_);
    totals = totals_;
    readable = listingReadable_;
  }
  if (!onSessionThread() && readable) {
    totals = {control_.GetFileCountInExternalMemory(), control_.GetTotalSpaceInExternalMemory(),
              control_.GetFreeSpaceInExternalMemory()};
    std::lock_guard lock(listingMutex_);
    totals_ = totals;
  }
  if (closing_) return;
  emit totalsChanged(totals);
  emit selectionShowWanted();
}

void ExplorerSession::ShowSelection() {
  if (!closing_) emit selectionShowWanted();
}

void ExplorerSession::EnableUi(bool on) {
  if (closing_) return;
  if (!on) emit progressHidden();
  emit actionsEnabled(on);
}

void ExplorerSession::HideProgress() {
  if (!closing_) emit progressHidden();
}

void ExplorerSession::ShowFileInfo(const QString& kind, const QString& name) {
  if (kind == kPcFileKind) {
    const QFileInfo file(name);
    const QString size =
        file.exists() ? FormatThousands(file.size()) + QStringLiteral(" bytes") : QString();
    return setFileLabels(file.fileName(), size);
  }
  QString size;
  if (onSessionThread()) {
    std::lock_guard lock(listingMutex_);
    for (const ListedFile& file : listing_)
      if (file.name == name) {
        size = FormatThousands(file.size) + QStringLiteral(" bytes");
        break;
      }
  } else {
    const int32_t count = control_.GetFileCountInExternalMemory();
    for (int32_t i = 0; i < count; ++i) {
      if (control_.GetFileNameInExternalMemory(i) == name) {
        size = FormatThousands(control_.GetFileSizeInExternalMemory(i)) + QStringLiteral(" bytes");
        break;
      }
    }
  }
  setFileLabels(name, size);
}

void ExplorerSession::Repaint() {
  if (!closing_) emit repaintWanted();
}

void ExplorerSession::setStatusPanel(int panel, const QString& text) {
  if (panel == 0) return showStatus(StatusKind::Message, text);
  if (!closing_) emit statusChanged(panel, text);
}

void ExplorerSession::setFileLabels(const QString& name, const QString& size) {
  if (!closing_) emit fileLabelsChanged(name, size);
}

QString ExplorerSession::askSaveTarget(const QString& suggested) {
  if (closing_ || !saveDialog_) return {};
  if (onSessionThread()) return saveDialog_(suggested);
  // The operation waits for the user, but gives up when the session closes, so that closing
  // never waits on a dialog nobody will answer.
  auto answer = std::make_shared<std::promise<QString>>();
  std::future<QString> future = answer->get_future();
  QMetaObject::invokeMethod(
      this,
      [this, answer, suggested] {
        answer->set_value(closing_ || !saveDialog_ ? QString() : saveDialog_(suggested));
      },
      Qt::QueuedConnection);
  while (future.wait_for(kSaveDialogPoll) != std::future_status::ready)
    if (closing_) return {};
  return future.get();
}

}  // namespace explorer
