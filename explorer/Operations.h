#pragma once
// The explorer's background operations: each user action the main window turns into player work
// runs on a thread of its own, drives the control with a fixed choreography of retries, pauses and
// re-listings, and reports to the window only through its thread-safe routines.

#include <QList>
#include <QString>
#include <QStringList>
#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "ListedFile.h"
#include "OperationState.h"

namespace explorer {

class DragOutFolder;
class ExplorerWindow;
class Pauser;
class PlayerControl;
struct OperationContext;

class Operations {
 public:
  Operations(PlayerControl& control, ExplorerWindow& window, Pauser& pauser);
  // Stops the running control method, then waits for every operation thread, so that no operation
  // touches the window or the control after they are gone.
  ~Operations();
  Operations(const Operations&) = delete;
  Operations& operator=(const Operations&) = delete;

  OperationState& state();
  bool busy() const;
  // The operation running now; None when none is busy.
  OperationKind running() const;

  // Creation, on the window thread: records the parameters, sets the busy flag, turns the window's
  // actions off and prepares the window, then starts the operation's thread at once. The window
  // decides whether to start one; these never refuse.
  void startCopy(const QString& pcFile);
  void startCopyMultipleFiles(const QStringList& pcFiles);
  void startCopyDragAndDrop(const QStringList& pcFiles);
  void startCopyToPc(const QStringList& captions);
  // The files of a drag out of the list, into folder, which outlives the operations.
  void startReceiveForDrag(const QList<ListedFile>& files, DragOutFolder& folder);
  void startDelete(const QStringList& captions, const QList<int>& rows);
  void startFormat();
  void startGetFileInfo();
  void startRefresh();
  void startRename(const QString& newName, const QString& oldName);
  // firstSelectedRow is -1 when nothing is selected.
  void startReplace(const QStringList& captions, int firstSelectedRow, int dropIndex);

  // Stops the running control method and keeps a batch from starting its next file.
  void requestStop();

  // Joins every operation thread started so far, also those started by an operation meanwhile.
  void waitForAll();

 private:
  struct Worker {
    std::thread thread;
    std::shared_ptr<std::atomic<bool>> done;
  };

  // Busy on and the window's actions off: the part every creation shares.
  void beginCreation(OperationKind kind);
  // The window's preparation most operations share: panel 1 "Running..." and UiBusy.
  void markRunning();
  void launch(const char* name, std::function<void(const OperationContext&)> body);

  PlayerControl& control_;
  ExplorerWindow& window_;
  Pauser& pauser_;
  OperationState state_;
  std::mutex workersMutex_;
  std::vector<Worker> workers_;
  bool closing_ = false;
};

}  // namespace explorer
