#pragma once
// Shows what the engine reports on the terminal: errors always, messages when asked to, and
// the progress of transfers.

#include <string>

#include "ProgressDisplay.h"
#include "engine/EngineNotifications.h"
#include "platform/ControlSite.h"

namespace plyr {

class ConsoleNotifications final : public plyrlink::EngineNotifications,
                                   public plyrlink::ControlSite {
 public:
  explicit ConsoleNotifications(bool verbose);
  void onMessage(const std::string& text) override;
  void onError(int code, const std::string& text) override;
  void onSent(uint32_t current, uint32_t total, double rate) override;
  void onReceived(uint32_t current, uint32_t total, double rate) override;
  void onCopied(uint32_t current, uint32_t total, double rate) override;
  void onConnected() override {}
  void onDisconnected() override {}
  // The control's message boxes (a missing title-image library and the like) are notes that
  // do not stop the work: shown with the progress messages.
  void showMessage(const std::string& text, const std::string& caption) override;

  bool failed() const { return errors_ > 0; }
  // Ends a progress bar that is still drawn.
  void endProgress() { progress_.finish(); }

 private:
  bool verbose_;
  int errors_ = 0;
  ProgressDisplay progress_;
};

}  // namespace plyr
