#pragma once
// The explorer's background operations: each user action the main window turns into player work
// is an Operation, prepared on the window thread and then run on a thread of its own, where it
// drives the control with a fixed choreography of retries, pauses and re-listings and reports to
// the window only through its thread-safe routines. Operations starts them and waits for them.

#include <QList>
#include <QString>
#include <QStringList>
#include <atomic>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "ListedFile.h"
#include "OperationState.h"

namespace explorer {

class DragOutFolder;
class ExplorerWindow;
class Operation;
class Pauser;
class PlayerControl;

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

  // Creation, on the window thread: the operation's preparation (which sets the busy flag, turns
  // the window's actions off and prepares the window), then its thread at once. Empty when it
  // started, else the reason the operation gave for not running. The window decides whether an
  // operation may start now; only the operation itself refuses here.
  QString start(std::unique_ptr<Operation> operation);
  // The operations the window starts.
  QString startCopy(const QString& pcFile);
  QString startCopyMultipleFiles(const QStringList& pcFiles);
  QString startCopyDragAndDrop(const QStringList& pcFiles);
  QString startCopyToPc(const QStringList& captions);
  // The files of a drag out of the list, into folder, which outlives the operations.
  QString startReceiveForDrag(const QList<ListedFile>& files, DragOutFolder& folder);
  // Rows in the player's order.
  QString startDelete(const QStringList& captions, const QList<int>& rows);
  QString startFormat();
  QString startGetFileInfo();
  QString startRefresh();
  QString startRename(const QString& newName, const QString& oldName);
  // Rows in the player's order; firstSelectedRow is -1 when nothing is selected.
  QString startReplace(const QStringList& captions, int firstSelectedRow, int dropIndex);

  // Stops the running control method and keeps a batch from starting its next file.
  void requestStop();

  // Joins every operation thread started so far, also those started by an operation meanwhile.
  void waitForAll();

 private:
  struct Worker {
    std::thread thread;
    std::shared_ptr<std::atomic<bool>> done;
  };

  void launch(std::shared_ptr<Operation> operation);

  PlayerControl& control_;
  ExplorerWindow& window_;
  Pauser& pauser_;
  OperationState state_;
  std::mutex workersMutex_;
  std::vector<Worker> workers_;
  bool closing_ = false;
};

}  // namespace explorer
