/*
 * Holds the single shared state, built on first use.
 */
#include "ProcessState.h"

namespace plyrlink {

namespace {
ProcessState& instance() {
  static ProcessState state;
  return state;
}
}  // namespace

ProcessState& processState() { return instance(); }

// Assigning in place keeps references held by engines valid.
void resetProcessState() { instance() = ProcessState{}; }

}  // namespace plyrlink
