#pragma once
// How the engine hands its reports to its owner: synchronous calls on the thread that runs the
// engine operation.

#include <cstdint>
#include <string>

namespace plyrlink {

// The rate progress events carry: bits per millisecond in integer arithmetic, 0 before the
// clock has moved.
inline double transferRate(uint64_t bits, uint64_t elapsedMs) {
  return elapsedMs > 0 ? static_cast<double>(bits / elapsedMs) : 0.0;
}

class EngineNotifications {
 public:
  virtual ~EngineNotifications() = default;
  virtual void onMessage(const std::string& text) = 0;
  virtual void onError(int code, const std::string& text) = 0;
  virtual void onSent(uint32_t current, uint32_t total, double rate) = 0;
  virtual void onReceived(uint32_t current, uint32_t total, double rate) = 0;
  virtual void onCopied(uint32_t current, uint32_t total, double rate) = 0;
  virtual void onConnected() = 0;
  virtual void onDisconnected() = 0;
};

}  // namespace plyrlink
