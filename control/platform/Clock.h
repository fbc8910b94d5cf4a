#pragma once
// Every pause and every deadline of the control goes through a Clock, so tests can run
// whole transfers on virtual time.

#include <atomic>
#include <cstdint>
#include <mutex>

namespace plyrlink {

// A local calendar date and time of day.
struct CalendarTime {
  int year = 2000;
  int month = 1;      // 1-12
  int dayOfWeek = 6;  // 0 = Sunday
  int day = 1;        // 1-31
  int hour = 0;
  int minute = 0;
  int second = 0;
  bool operator==(const CalendarTime&) const = default;
};

// The computer's local time now.
CalendarTime systemLocalTime();

class Clock {
 public:
  virtual ~Clock() = default;
  // Milliseconds since an arbitrary start; 32 bits, wrapping like a tick counter.
  virtual uint32_t nowMs() = 0;
  virtual void sleepMs(uint32_t ms) = 0;
  // The local calendar time, for settings the player takes from the computer's clock.
  virtual CalendarTime localTime() { return systemLocalTime(); }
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
  // The local time is whatever was set last (1 January 2000, midnight, at first).
  CalendarTime localTime() override;
  void setLocalTime(const CalendarTime& time);

 private:
  std::mutex localTimeLock_;
  CalendarTime localTime_;
  std::atomic<uint64_t> us_{0};
  std::atomic<uint64_t> slept_{0};
  uint32_t readStepUs_;
};

}  // namespace plyrlink
