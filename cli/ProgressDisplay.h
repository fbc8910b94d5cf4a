#pragma once
// Shows the progress of the work: on a terminal one line redrawn in place (a bar for transfers,
// a spinner for steps without byte counts); otherwise nothing but one plain line per finished
// file. Rates and times are measured here, over the wall time of each transfer.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>

namespace plyr {

class ProgressDisplay {
 public:
  // Seconds on a clock that never goes back.
  using Clock = std::function<double()>;
  static double steadySeconds();

  // out: where to draw; onTerminal: draw lines that redraw themselves in place.
  ProgressDisplay(std::FILE* out, bool onTerminal, Clock clock = steadySeconds);

  // The next transfer is of `name`, the index-th (from 1) of count; count 0: not in a batch.
  void beginItem(const std::string& name, size_t index, size_t count);
  // current and total in bytes, as the control's events give them.
  void update(const char* verb, uint64_t current, uint64_t total);
  // A step without byte counts ("Removing \MUSIC\A.MP3"): a spinner line on a terminal.
  void beginStep(const std::string& what);
  // Takes the step's line away.
  void endStep();
  // Redraws the line, the spinner one turn on; nothing when no line is drawn.
  void tick();
  // Ends the line drawn: a bar stays, a spinner goes.
  void finish();

 private:
  enum class Shown { nothing, step, bar };
  void drawStep();
  void drawBar(double now);
  void startTransfer(const char* verb, uint64_t current, double now);
  void plainLine(double now);
  std::string itemLabel() const;

  std::FILE* out_;
  bool onTerminal_;
  Clock clock_;
  Shown shown_ = Shown::nothing;

  std::string name_;
  size_t index_ = 0;
  size_t count_ = 0;
  std::string step_;
  unsigned turn_ = 0;

  bool transferring_ = false;  // between a transfer's first event and the next item
  bool reported_ = false;      // its plain line is written
  std::string verb_;
  uint64_t current_ = 0;
  uint64_t total_ = 0;
  uint64_t startBytes_ = 0;
  double started_ = 0;
  double drawnAt_ = 0;
};

// "1.5 MB", "512 B": a byte count for people.
std::string humanBytes(double bytes);
// "0:07", "12:30", "1:02:03": a time left for people; "--:--" when it cannot be told.
std::string humanDuration(double seconds);
// Bytes per second over a transfer's wall time; 0 until the transfer has run long enough for a
// figure that means something.
double measuredRate(uint64_t bytes, double seconds);

}  // namespace plyr
