#pragma once
// A time budget measured on the tick counter; wraps of the counter are harmless.

#include <cstdint>

#include "Clock.h"

namespace plyrlink {

class Deadline {
 public:
  Deadline(Clock& clock, uint32_t ms) : clock_(clock), start_(clock.nowMs()), ms_(ms) {}
  uint32_t elapsed() const { return clock_.nowMs() - start_; }
  uint32_t left() const {
    uint32_t e = elapsed();
    return e >= ms_ ? 0 : ms_ - e;
  }
  bool passed() const { return elapsed() >= ms_; }

 private:
  Clock& clock_;
  uint32_t start_;
  uint32_t ms_;
};

}  // namespace plyrlink
