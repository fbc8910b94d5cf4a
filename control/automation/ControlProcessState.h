#pragma once
// What the control module keeps once per process: the link mode, the two flags of the operation
// cycle, the count of live controls, and the turn on the one link that the controls of a process
// share.

#include <atomic>
#include <mutex>

namespace plyrlink {

enum class ConnectionMode { PerCall, Held };

struct ControlProcessState {
  std::atomic<ConnectionMode> connectionMode{ConnectionMode::PerCall};
  std::atomic<bool> FatalErrorSeen{false};
  std::atomic<bool> UserBreakSeen{false};
  // Controls made through the class factory and not yet released.
  std::atomic<int> liveObjects{0};
  // Held by every member that may use the link, so the operations of several controls take
  // turns. Recursive: an event handler may call a member on the thread that fired the event.
  std::recursive_mutex linkTurn;
};

ControlProcessState& controlProcessState();
// Back to the state of a fresh process (tests; nothing may hold the link's turn).
void resetControlProcessState();

}  // namespace plyrlink
