/*
 * Builds the process-wide state on first use and resets its fields one by one, leaving the mutex
 * alone.
 */
#include "ControlProcessState.h"

namespace plyrlink {

ControlProcessState& controlProcessState() {
  static ControlProcessState state;
  return state;
}

void resetControlProcessState() {
  ControlProcessState& state = controlProcessState();
  state.connectionMode = ConnectionMode::PerCall;
  state.FatalErrorSeen = false;
  state.UserBreakSeen = false;
  state.liveObjects = 0;
}

}  // namespace plyrlink
