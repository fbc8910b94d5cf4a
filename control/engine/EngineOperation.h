#pragma once
// What the engine's long operations, each a small class, share: the engine they work through,
// the older players' pauses and the report that ends a step.

#include <cstdint>

#include "PlayerEngine.h"

namespace plyrlink {

class EngineOperation {
 protected:
  explicit EngineOperation(PlayerEngine& engine) : e_(engine) {}

  bool pauses() const { return e_.model.pausesBetweenSteps; }
  void pause(uint32_t ms) { e_.clock().sleepMs(ms); }
  // Reports the failure; false, so that a step can end with it.
  bool fail(int code, int message) {
    e_.ReportError(code, message);
    return false;
  }

  PlayerEngine& e_;
};

}  // namespace plyrlink
