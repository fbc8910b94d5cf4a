#pragma once
// The operations' pause seam for tests: returns at once and keeps the pauses asked for, in order,
// from whatever thread asks.

#include <QList>
#include <functional>
#include <mutex>

#include "Pauser.h"

namespace explorertest {

class RecordingPauser final : public explorer::Pauser {
 public:
  void pause(int32_t ms) override {
    std::function<void(int32_t)> hook;
    {
      std::lock_guard lock(mutex_);
      pauses_.append(ms);
      hook = onPause_;
    }
    if (hook) hook(ms);
  }

  QList<int32_t> pauses() const {
    std::lock_guard lock(mutex_);
    return pauses_;
  }
  // Called after each pause is recorded, on the pausing thread.
  void setOnPause(std::function<void(int32_t)> hook) {
    std::lock_guard lock(mutex_);
    onPause_ = std::move(hook);
  }

 private:
  mutable std::mutex mutex_;
  QList<int32_t> pauses_;
  std::function<void(int32_t)> onPause_;
};

}  // namespace explorertest
