#include "Operations.h"

#include <QtGlobal>

#include "ExplorerWindow.h"
#include "OperationBodies.h"
#include "PlayerControl.h"

namespace explorer {

Operations::Operations(PlayerControl& control, ExplorerWindow& window, Pauser& pauser)
    : control_(control), window_(window), pauser_(pauser) {}

Operations::~Operations() {
  {
    std::lock_guard lock(workersMutex_);
    closing_ = true;
  }
  requestStop();
  waitForAll();
}

void Operations::requestStop() {
  state_.stopRequested = true;
  control_.Stop();
}

OperationState& Operations::state() { return state_; }

bool Operations::busy() const { return state_.busy; }

OperationKind Operations::running() const {
  return state_.busy ? state_.kind.load() : OperationKind::None;
}

void Operations::beginCreation(OperationKind kind) {
  state_.kind = kind;
  state_.stopRequested = false;
  state_.busy = true;
  window_.EnableUi(false);
  // Every job measures its own highest rate; the last job's would stand beside this one's.
  window_.setMaxRate(0);
  window_.setStatusPanel(2, QString());
}

void Operations::markRunning() {
  window_.setStatusPanel(1, kRunningText);
  window_.setUiBusy(true);
}

void Operations::startCopy(const QString& pcFile) {
  beginCreation(OperationKind::Copy);
  launch("TKCopy", [pcFile](const OperationContext& c) { runCopy(c, pcFile); });
}

void Operations::startCopyMultipleFiles(const QStringList& pcFiles) {
  beginCreation(OperationKind::Copy);
  state_.workList = pcFiles;
  markRunning();
  launch("TKCopyMultipleFiles",
         [pcFiles](const OperationContext& c) { runCopyMultipleFiles(c, pcFiles); });
}

void Operations::startCopyDragAndDrop(const QStringList& pcFiles) {
  beginCreation(OperationKind::Copy);
  state_.workList = pcFiles;
  markRunning();
  launch("TKCopyDragAndDrop",
         [pcFiles](const OperationContext& c) { runCopyDragAndDrop(c, pcFiles); });
}

void Operations::startCopyToPc(const QStringList& captions) {
  beginCreation(OperationKind::CopyToPc);
  state_.workList = captions;
  markRunning();
  launch("TKCopyToPC", [captions](const OperationContext& c) { runCopyToPc(c, captions); });
}

void Operations::startReceiveForDrag(const QList<ListedFile>& files, DragOutFolder& folder) {
  beginCreation(OperationKind::CopyToPc);
  state_.workList.clear();
  for (const ListedFile& file : files) state_.workList << file.name;
  markRunning();
  launch("TKReceiveForDrag",
         [files, &folder](const OperationContext& c) { runReceiveForDrag(c, files, folder); });
}

void Operations::startDelete(const QStringList& captions, const QList<int>& rows) {
  beginCreation(OperationKind::Delete);
  state_.workList = captions;
  state_.indexList.clear();
  for (int row : rows) state_.indexList.append(QString::number(row));
  markRunning();
  launch("TKDeleteFile", [this, captions, indexes = state_.indexList](const OperationContext& c) {
    runDelete(c, captions, indexes, [this] { startRefresh(); });
  });
}

void Operations::startFormat() {
  beginCreation(OperationKind::Format);
  markRunning();
  launch("TKFormat", [](const OperationContext& c) { runFormat(c); });
}

void Operations::startGetFileInfo() {
  beginCreation(OperationKind::Listing);
  markRunning();
  launch("TKGetFileInfo", [](const OperationContext& c) { runGetFileInfo(c); });
}

void Operations::startRefresh() {
  beginCreation(OperationKind::Listing);
  markRunning();
  launch("TKRefresh", [](const OperationContext& c) { runRefresh(c); });
}

void Operations::startRename(const QString& newName, const QString& oldName) {
  beginCreation(OperationKind::Rename);
  markRunning();
  launch("TKRename",
         [newName, oldName](const OperationContext& c) { runRename(c, newName, oldName); });
}

void Operations::startReplace(const QStringList& captions, int firstSelectedRow, int dropIndex) {
  beginCreation(OperationKind::Replace);
  state_.workList = captions;
  markRunning();
  launch("TKReplace", [captions, firstSelectedRow, dropIndex](const OperationContext& c) {
    runReplace(c, captions, firstSelectedRow, dropIndex);
  });
}

void Operations::launch(const char* name, std::function<void(const OperationContext&)> body) {
  std::lock_guard lock(workersMutex_);
  // At shutdown nothing new starts (the delete's follow-up refresh): the window is going away.
  if (closing_) {
    state_.busy = false;
    return;
  }
  // Threads that have ended are joined here, so that a long session does not collect them.
  std::erase_if(workers_, [](Worker& worker) {
    if (!*worker.done) return false;
    worker.thread.join();
    return true;
  });
  auto done = std::make_shared<std::atomic<bool>>(false);
  const OperationContext context{control_, window_, pauser_, state_, name};
  std::thread thread([context, body = std::move(body), done] {
    try {
      body(context);
    } catch (...) {
      // Only the closing steps outside an operation's own guard get here: give the window back.
      qWarning("explorer: %s: an exception escaped its closing steps", context.name);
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
      std::lock_guard lock(workersMutex_);
      running.swap(workers_);
    }
    if (running.empty()) return;
    for (Worker& worker : running) worker.thread.join();
  }
}

}  // namespace explorer
