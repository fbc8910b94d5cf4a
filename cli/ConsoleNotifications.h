#pragma once
// Shows what the engine reports on the terminal: errors always, messages when asked to.

#include <string>

#include "engine/EngineNotifications.h"

namespace plyr {

class ConsoleNotifications final : public plyrlink::EngineNotifications {
 public:
  explicit ConsoleNotifications(bool verbose) : verbose_(verbose) {}
  void onMessage(const std::string& text) override;
  void onError(int code, const std::string& text) override;
  void onSent(uint32_t, uint32_t, double) override {}
  void onReceived(uint32_t, uint32_t, double) override {}
  void onCopied(uint32_t, uint32_t, double) override {}
  void onConnected() override {}
  void onDisconnected() override {}

  bool failed() const { return errors_ > 0; }

 private:
  bool verbose_;
  int errors_ = 0;
};

}  // namespace plyr
