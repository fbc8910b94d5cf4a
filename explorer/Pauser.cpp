/*
 * Waits on a condition variable instead of sleeping, so cancel() from another thread can cut a
 * pause short.
 */
#include "Pauser.h"

#include <chrono>

namespace explorer {

void RealPauser::pause(int32_t ms) {
  std::unique_lock lock(mutex_);
  wake_.wait_for(lock, std::chrono::milliseconds(ms), [this] { return cancelled_; });
}

void RealPauser::cancel() {
  {
    std::lock_guard lock(mutex_);
    cancelled_ = true;
  }
  wake_.notify_all();
}

}  // namespace explorer
