#include "Clock.h"

#include <chrono>
#include <thread>

namespace plyrlink {

uint32_t RealClock::nowMs() {
  auto since = std::chrono::steady_clock::now().time_since_epoch();
  return static_cast<uint32_t>(
      std::chrono::duration_cast<std::chrono::milliseconds>(since).count());
}

void RealClock::sleepMs(uint32_t ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

uint32_t VirtualClock::nowMs() {
  return static_cast<uint32_t>((us_.fetch_add(readStepUs_) + readStepUs_) / 1000);
}

void VirtualClock::sleepMs(uint32_t ms) {
  slept_ += ms;
  us_ += uint64_t{ms} * 1000;
}

uint32_t VirtualClock::peekMs() const { return static_cast<uint32_t>(us_.load() / 1000); }

void VirtualClock::advanceMs(uint32_t ms) { us_ += uint64_t{ms} * 1000; }

}  // namespace plyrlink
