#pragma once
// Every pause and every deadline of the control goes through a Clock, so tests can run
// whole transfers on virtual time.

#include <atomic>
#include <cstdint>

namespace plyrlink {

class Clock {
 public:
  virtual ~Clock() = default;
  // Milliseconds since an arbitrary start; 32 bits, wrapping like a tick counter.
  virtual uint32_t nowMs() = 0;
  virtual void sleepMs(uint32_t ms) = 0;
};

// The system's monotonic clock.
class RealClock final : public Clock {
 public:
  uint32_t nowMs() override;
  void sleepMs(uint32_t ms) override;
};

// Time that only moves when asked: a sleep advances it at once, and every reading advances it by
// a small step so that busy-wait loops on the tick counter still come to their time-outs.
class VirtualClock final : public Clock {
 public:
  explicit VirtualClock(uint32_t readStepUs = 10) : readStepUs_(readStepUs) {}
  uint32_t nowMs() override;
  void sleepMs(uint32_t ms) override;
  // The time without advancing it (for the device side of a simulation).
  uint32_t peekMs() const;
  void advanceMs(uint32_t ms);
  // Total time slept, for tests that check pauses.
  uint64_t sleptMs() const { return slept_.load(); }

 private:
  std::atomic<uint64_t> us_{0};
  std::atomic<uint64_t> slept_{0};
  uint32_t readStepUs_;
};

}  // namespace plyrlink
