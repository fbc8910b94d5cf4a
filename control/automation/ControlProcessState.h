#pragma once
// What the control module keeps once per process: the control built last receives every event,
// and the link mode and the two flags of the operation cycle are shared.

namespace plyrlink {

class CTunelinkCtrl;

enum class ConnectionMode { PerCall, Held };

struct ControlProcessState {
  CTunelinkCtrl* EventTarget = nullptr;
  ConnectionMode connectionMode = ConnectionMode::PerCall;
  bool FatalErrorSeen = false;
  bool UserBreakSeen = false;
  // Controls made through the class factory and not yet released.
  int liveObjects = 0;
};

ControlProcessState& controlProcessState();
// Back to the state of a fresh process (tests).
void resetControlProcessState();

}  // namespace plyrlink
