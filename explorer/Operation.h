#pragma once
// One background operation: what a user action asks of the player, in two steps. prepare() runs
// on the window thread when the operation is started: it checks that it can run (or says why not,
// changing nothing), records its work in the shared state and prepares the window. run() runs on
// the operation's own thread afterwards and talks to the control; it ends with the finish step.
// Operations starts them; each operation keeps the parameters the user's action gave it.

#include <QString>

#include "OperationContext.h"
#include "OperationState.h"

namespace explorer {

class ExplorerWindow;

// What an operation's preparation may do, on the window thread.
class Preparation {
 public:
  Preparation(OperationKind kind, OperationState& state, ExplorerWindow& window)
      : kind_(kind), state_(state), window_(window) {}

  OperationState& state() { return state_; }
  // The part every operation shares: busy on, the window's actions off, the last job's highest
  // rate forgotten. Called once the operation will run.
  void begin();
  // Panel 1 "Running..." and UiBusy, the window's preparation most operations share.
  void markRunning();

 private:
  OperationKind kind_;
  OperationState& state_;
  ExplorerWindow& window_;
};

class Operation {
 public:
  Operation(OperationKind kind, const char* name) : kind_(kind), name_(name) {}
  virtual ~Operation() = default;
  Operation(const Operation&) = delete;
  Operation& operator=(const Operation&) = delete;

  OperationKind kind() const { return kind_; }
  // The thread's name, also in the log line of a swallowed exception.
  const char* name() const { return name_; }

  // Window thread: empty when the operation goes ahead (preparation.begin() called), else the
  // reason it cannot run, with nothing changed.
  virtual QString prepare(Preparation& preparation) = 0;
  // The operation's thread.
  virtual void run(const OperationContext& context) = 0;

 private:
  OperationKind kind_;
  const char* name_;
};

}  // namespace explorer
