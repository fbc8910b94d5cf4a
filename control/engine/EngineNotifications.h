#pragma once
// How the engine hands its reports to its owner: synchronous calls on the thread that runs the
// engine operation.

#include <cstdint>
#include <string>

namespace plyrlink {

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
