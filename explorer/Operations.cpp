/*
 * Turns start calls into worker threads and sees to it that they are joined. start() lets the
 * operation prepare itself and, unless it refuses, hands it to launch(), which runs it on a new
 * thread. The threads share state_ by reference, while workers_ and closing_ are guarded by
 * workersMutex_.
 */
#include "Operations.h"

#include <QtGlobal>

#include "CopyToPcOperation.h"
#include "CopyToPlayerOperations.h"
#include "ExplorerWindow.h"
#include "ListOperations.h"
#include "ManageOperations.h"
#include "Operation.h"
#include "PlayerControl.h"
#include "ReceiveForDragOperation.h"

namespace explorer {

Operations::Operations(PlayerControl& control, ExplorerWindow& window, Pauser& pauser)
    : control_(control), window_(window), pauser_(pauser) {}

Operations::~Operations() {
  {
    // Set under the lock, so a concurrent launch() either has its worker in the list already, for
    // waitForAll() to join, or sees closing_ and starts nothing.
    std::lock_guard lock(workersMutex_);
    closing_ = true;
  }
  requestStop();
  waitForAll();
}

void Operations::requestStop() {
  // The flag goes up before the control is stopped: a batch released by Stop() then finds it set
  // when it looks before its next file.
  state_.stopRequested = true;
  control_.Stop();
}

OperationState& Operations::state() { return state_; }

bool Operations::busy() const { return state_.busy; }

OperationKind Operations::running() const {
  // kind keeps its last value after an operation ends, so it counts only while busy is set.
  return state_.busy ? state_.kind.load() : OperationKind::None;
}

QString Operations::start(std::unique_ptr<Operation> operation) {
  Preparation preparation(operation->kind(), state_, window_);
  if (QString refusal = operation->prepare(preparation); !refusal.isEmpty()) return refusal;
  launch(std::move(operation));
  return {};
}

QString Operations::startCopy(const QString& pcFile) {
  return start(std::make_unique<CopyOperation>(pcFile));
}

QString Operations::startCopyMultipleFiles(const QStringList& pcFiles) {
  return start(std::make_unique<CopyMultipleFilesOperation>(pcFiles));
}

QString Operations::startCopyDragAndDrop(const QStringList& pcFiles) {
  return start(std::make_unique<CopyDroppedOperation>(pcFiles));
}

QString Operations::startCopyToPc(const QStringList& captions) {
  return start(std::make_unique<CopyToPcOperation>(captions));
}

QString Operations::startReceiveForDrag(const QList<ListedFile>& files, DragOutFolder& folder) {
  return start(std::make_unique<ReceiveForDragOperation>(files, folder));
}

QString Operations::startDelete(const QStringList& captions, const QList<int>& rows) {
  return start(std::make_unique<DeleteOperation>(captions, rows, [this] { startRefresh(); }));
}

QString Operations::startFormat() { return start(std::make_unique<FormatOperation>()); }

QString Operations::startGetFileInfo() { return start(std::make_unique<ListOperation>()); }

QString Operations::startRefresh() { return start(std::make_unique<RefreshOperation>()); }

QString Operations::startRename(const QString& newName, const QString& oldName) {
  return start(std::make_unique<RenameOperation>(newName, oldName));
}

QString Operations::startReplace(const QStringList& captions, int firstSelectedRow, int dropIndex) {
  return start(std::make_unique<ReplaceOperation>(captions, firstSelectedRow, dropIndex));
}

void Operations::launch(std::shared_ptr<Operation> operation) {
  std::lock_guard lock(workersMutex_);
  // At shutdown nothing new starts (the delete's follow-up refresh): the window is going away.
  if (closing_) {
    state_.busy = false;
    return;
  }
  // Threads that have ended are joined here, so that a long session does not collect them.
  std::erase_if(workers_, [](Worker& worker) {
    // An operation that launches another from its own thread still has done at false, so it never
    // joins itself.
    if (!*worker.done) return false;
    worker.thread.join();
    return true;
  });
  // Kept on the heap and shared with the thread, since a Worker moves when the vector grows.
  auto done = std::make_shared<std::atomic<bool>>(false);
  const OperationContext context{control_, window_, pauser_, state_, operation->name()};
  std::thread thread([context, operation = std::move(operation), done] {
    try {
      operation->run(context);
    } catch (...) {
      // Only the closing steps outside an operation's own guard get here: give the window back.
      qWarning("explorer: %s: an exception escaped its closing steps", context.name);
      // finish() can throw before its last step, so busy is cleared once more below.
      guarded(context, [&] { finish(context); });
      context.state.busy = false;
    }
    *done = true;
  });
  workers_.push_back(Worker{std::move(thread), std::move(done)});
}

void Operations::waitForAll() {
  for (;;) {
    std::vector<Worker> running;
    {
      // The lock is not held while joining, because a running operation may need it in launch().
      // If a delete starts its refresh meanwhile, one round joins the delete, the next the
      // refresh, and the last finds the list empty.
      std::lock_guard lock(workersMutex_);
      running.swap(workers_);
    }
    if (running.empty()) return;
    for (Worker& worker : running) worker.thread.join();
  }
}

}  // namespace explorer
