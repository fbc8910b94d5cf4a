#pragma once
// Shows the progress of a transfer: a bar on a terminal, one plain line at the end otherwise.

#include <cstdint>
#include <cstdio>
#include <string>

namespace plyr {

class ProgressDisplay {
 public:
  // out: where to draw; onTerminal: draw a bar that redraws itself in place.
  ProgressDisplay(std::FILE* out, bool onTerminal) : out_(out), onTerminal_(onTerminal) {}
  // current and total in bytes; rate in bits per millisecond, as the player link reports it.
  void update(const char* verb, uint32_t current, uint32_t total, double rate);
  // Ends the bar's line, if one is drawn.
  void finish();

 private:
  std::FILE* out_;
  bool onTerminal_;
  bool drawing_ = false;
};

// "1.5 MB", "512 B": a byte count for people.
std::string humanBytes(double bytes);

}  // namespace plyr
