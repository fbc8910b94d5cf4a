/*
 * Implements the time sources behind Clock: RealClock reads and sleeps on the system, while
 * VirtualClock keeps a microsecond counter that its own calls move forward.
 */
#include "Clock.h"

#include <chrono>
#include <ctime>
#include <thread>

namespace plyrlink {

CalendarTime systemLocalTime() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  CalendarTime t;
  t.year = local.tm_year + 1900;
  t.month = local.tm_mon + 1;
  t.dayOfWeek = local.tm_wday;
  t.day = local.tm_mday;
  t.hour = local.tm_hour;
  t.minute = local.tm_min;
  t.second = local.tm_sec;
  return t;
}

uint32_t RealClock::nowMs() {
  auto since = std::chrono::steady_clock::now().time_since_epoch();
  // Cutting to 32 bits makes the count wrap after about 49.7 days, so callers should compare
  // differences.
  return static_cast<uint32_t>(
      std::chrono::duration_cast<std::chrono::milliseconds>(since).count());
}

void RealClock::sleepMs(uint32_t ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

uint32_t VirtualClock::nowMs() {
  // fetch_add returns the old value, so the step is added again: from 990 us with a step of 10,
  // this returns 1.
  return static_cast<uint32_t>((us_.fetch_add(readStepUs_) + readStepUs_) / 1000);
}

void VirtualClock::sleepMs(uint32_t ms) {
  slept_ += ms;
  // Widened first, since 5,000,000 ms in microseconds overflows 32 bits.
  us_ += uint64_t{ms} * 1000;
}

uint32_t VirtualClock::peekMs() const { return static_cast<uint32_t>(us_.load() / 1000); }

// Leaves slept_ alone, so sleptMs() counts only real sleepMs calls.
void VirtualClock::advanceMs(uint32_t ms) { us_ += uint64_t{ms} * 1000; }

CalendarTime VirtualClock::localTime() {
  std::lock_guard<std::mutex> hold(localTimeLock_);
  return localTime_;
}

void VirtualClock::setLocalTime(const CalendarTime& time) {
  std::lock_guard<std::mutex> hold(localTimeLock_);
  localTime_ = time;
}

}  // namespace plyrlink
