#pragma once
// Shows what the control's events report on the terminal: errors always, messages when asked
// to, and the progress of transfers.

#include <cstdint>
#include <string>

#include "ProgressDisplay.h"

namespace plyr {

class ConsoleNotifications final {
 public:
  explicit ConsoleNotifications(bool verbose);
  void onMessage(const std::string& text);
  void onError(int code, const std::string& text);
  void onSent(uint32_t current, uint32_t total, double rate);
  void onReceived(uint32_t current, uint32_t total, double rate);
  void onCopied(uint32_t current, uint32_t total, double rate);
  // The control's message boxes (a missing title-image library and the like) are notes that
  // do not stop the work: shown with the progress messages.
  void showMessage(const std::string& text, const std::string& caption);

  bool failed() const { return errors_ > 0; }
  // Ends a progress bar that is still drawn.
  void endProgress() { progress_.finish(); }

 private:
  bool verbose_;
  int errors_ = 0;
  ProgressDisplay progress_;
};

}  // namespace plyr
