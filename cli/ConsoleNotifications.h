#pragma once
// Shows what the engine reports on the terminal: errors always, messages when asked to, and
// the progress of transfers.

#include <string>

#include "ProgressDisplay.h"
#include "engine/EngineNotifications.h"

namespace plyr {

class ConsoleNotifications final : public plyrlink::EngineNotifications {
 public:
  explicit ConsoleNotifications(bool verbose);
  void onMessage(const std::string& text) override;
  void onError(int code, const std::string& text) override;
  void onSent(uint32_t current, uint32_t total, double rate) override;
  void onReceived(uint32_t current, uint32_t total, double rate) override;
  void onCopied(uint32_t current, uint32_t total, double rate) override;
  void onConnected() override {}
  void onDisconnected() override {}

  bool failed() const { return errors_ > 0; }
  // Ends a progress bar that is still drawn.
  void endProgress() { progress_.finish(); }

 private:
  bool verbose_;
  int errors_ = 0;
  ProgressDisplay progress_;
};

}  // namespace plyr
