#include "ControlProcessState.h"

namespace plyrlink {

namespace {
ControlProcessState& instance() {
  static ControlProcessState state;
  return state;
}
}  // namespace

ControlProcessState& controlProcessState() { return instance(); }

void resetControlProcessState() { instance() = ControlProcessState{}; }

}  // namespace plyrlink
