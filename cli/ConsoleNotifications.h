#pragma once
// Shows what the control's events report on the terminal: errors always, messages when asked
// to, and the progress of the work. Events come on the thread that runs the control's member;
// on a terminal a small thread of this class turns the spinner meanwhile.

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "ProgressDisplay.h"
#include "plyrlink_client.hpp"

namespace plyr {

class ConsoleNotifications final {
 public:
  explicit ConsoleNotifications(bool verbose);
  ~ConsoleNotifications();
  ConsoleNotifications(const ConsoleNotifications&) = delete;
  ConsoleNotifications& operator=(const ConsoleNotifications&) = delete;

  // The control's events and message boxes, routed to this console.
  plyrlink::ClientEvents events();

  void onMessage(const std::string& text);
  void onError(int code, const std::string& text);
  // rate: the link's own figure, which is not shown (plyr measures the rate itself).
  void onSent(uint32_t current, uint32_t total, double rate);
  void onReceived(uint32_t current, uint32_t total, double rate);
  void onCopied(uint32_t current, uint32_t total, double rate);
  // The control's message boxes (a missing title-image library and the like) are notes that
  // do not stop the work: shown once each with the progress messages.
  void showMessage(const std::string& text, const std::string& caption);

  // "Connecting to the player (LINK)..." on a terminal, at once, until the work shows.
  void connecting(const std::string& link);
  // The next transfer's file (as the user should read it) and its place in the batch, index
  // from 1 of count; count 0 for a single file.
  void beginItem(const std::string& name, size_t index, size_t count);
  // A spinner line for an operation without byte counts, e.g. "Removing \MUSIC\A.MP3".
  void beginStep(const std::string& what);
  void endStep();

  // While the link is being searched for, the control's errors about links without a player are
  // noise: they are kept back, and dropped unless shown (plyr then says what it tried).
  void holdErrors();
  void releaseErrors(bool show);

  bool failed() const { return errors_ > 0; }
  // The errors the control reported so far, shown or not; with lastErrorSince, what a step
  // reported: the code and text of the last error after mark, or code 0.
  int errorMark();
  std::pair<int, std::string> lastErrorSince(int mark);
  // The code of the control's last error (0 before any), e.g. 103 for a write-protected card.
  int lastError() const { return lastError_; }
  // Ends a progress line that is still drawn.
  void endProgress();

 private:
  void turnSpinner();

  bool verbose_;
  int errors_ = 0;
  std::atomic<int> lastError_{0};
  std::string lastErrorText_;
  int reported_ = 0;                  // every error, shown or held
  std::set<std::string> linesShown_;  // an error repeated in a batch is shown once
  bool holding_ = false;
  std::vector<std::string> held_;
  std::set<std::string> notesShown_;
  std::mutex mutex_;  // the display and stderr, shared with the spinner's thread
  ProgressDisplay progress_;
  std::condition_variable wake_;
  bool ending_ = false;
  std::thread spinner_;
};

}  // namespace plyr
