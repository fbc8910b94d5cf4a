/*
 * Turns byte counts and step names into progress output. beginItem() names the file, update()
 * opens a transfer at its first event and then draws a bar or, off a terminal, one line at the
 * end; tick() keeps the line alive between events. shown_ records what occupies the terminal's
 * line, and finish() has to release it before other text is printed.
 */
#include "ProgressDisplay.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <utility>

namespace plyr {

namespace {
constexpr int kBarWidth = 24;
// A live rate over less time than this says more about the clock than about the link.
constexpr double kSettleSeconds = 0.5;
// A terminal far away redraws slowly: events closer together than this draw once.
constexpr double kRedrawSeconds = 0.1;
constexpr char kSpinner[] = "|/-\\";
// Clears the rest of the terminal's line after what was drawn.
constexpr char kClearToEnd[] = "\033[K";
}  // namespace

std::string humanBytes(double bytes) {
  static const char* const kUnits[] = {"B", "kB", "MB", "GB"};
  int unit = 0;
  // Units are decimal: 1500000 is divided twice and prints as "1.5 MB". GB is the last unit, so
  // 5e12 prints as "5000.0 GB".
  while (bytes >= 1000.0 && unit < 3) {
    bytes /= 1000.0;
    ++unit;
  }
  char text[32];
  std::snprintf(text, sizeof text, unit == 0 ? "%.0f %s" : "%.1f %s", bytes, kUnits[unit]);
  return text;
}

std::string humanDuration(double seconds) {
  // The negated comparison also catches NaN, which a plain "seconds < 0" would let through.
  if (!(seconds >= 0) || seconds > 99 * 3600.0) return "--:--";
  const auto whole = static_cast<long>(std::lround(seconds));
  char text[32];
  if (whole >= 3600)
    std::snprintf(text, sizeof text, "%ld:%02ld:%02ld", whole / 3600, whole / 60 % 60, whole % 60);
  else
    std::snprintf(text, sizeof text, "%ld:%02ld", whole / 60, whole % 60);
  return text;
}

double measuredRate(uint64_t bytes, double seconds) {
  return seconds > 0 ? static_cast<double>(bytes) / seconds : 0.0;
}

double ProgressDisplay::steadySeconds() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

ProgressDisplay::ProgressDisplay(std::FILE* out, bool onTerminal, Clock clock)
    : out_(out), onTerminal_(onTerminal), clock_(std::move(clock)) {}

std::string ProgressDisplay::itemLabel() const {
  if (count_ == 0) return name_;
  return "[" + std::to_string(index_) + "/" + std::to_string(count_) + "] " + name_;
}

void ProgressDisplay::beginItem(const std::string& name, size_t index, size_t count) {
  finish();
  name_ = name;
  index_ = index;
  count_ = count;
  // Makes the next update() start afresh, even when the verb is the same and the count has not
  // gone back.
  transferring_ = false;
  // On a terminal the file is named at once, before the player has sent a byte.
  if (onTerminal_) beginStep(itemLabel());
}

void ProgressDisplay::startTransfer(const char* verb, uint64_t current, double now) {
  transferring_ = true;
  reported_ = false;
  verb_ = verb;
  startBytes_ = current;
  started_ = now;
}

void ProgressDisplay::update(const char* verb, uint64_t current, uint64_t total) {
  const double now = clock_();
  // A count that falls means another transfer has begun, so its clock and starting bytes are taken
  // anew.
  if (!transferring_ || verb_ != verb || current < current_) startTransfer(verb, current, now);
  // Capped because total_ - current_ is unsigned and would wrap to a huge number if the count ran
  // past the total.
  current_ = std::min(current, total);
  total_ = total;
  const bool done = total_ > 0 && current_ >= total_;
  if (onTerminal_) {
    // The first and the completing event are drawn whatever the time, so the throttle cannot leave
    // a bar short of 100%.
    if (shown_ != Shown::bar || done || now - drawnAt_ >= kRedrawSeconds) drawBar(now);
  } else if (done && !reported_) {
    plainLine(now);
  }
}

void ProgressDisplay::plainLine(double now) {
  // Further events at the full count print nothing more for this transfer.
  reported_ = true;
  const double seconds = now - started_;
  const double rate = measuredRate(total_ - startBytes_, seconds);
  const std::string label = itemLabel();
  std::fprintf(out_, "%s%s%s %s in %.1f s", label.c_str(), label.empty() ? "" : ": ", verb_.c_str(),
               humanBytes(static_cast<double>(total_)).c_str(), seconds);
  if (rate > 0) std::fprintf(out_, " (%s/s)", humanBytes(rate).c_str());
  std::fputc('\n', out_);
  std::fflush(out_);
}

void ProgressDisplay::drawBar(double now) {
  const double seconds = now - started_;
  // Bytes already there at the first event were not moved in the measured time and would inflate
  // the rate. The inner min gives 0 when the start lies beyond the capped count.
  const uint64_t moved = current_ - std::min(current_, startBytes_);
  const bool done = total_ > 0 && current_ >= total_;
  // Once done, the average over the whole transfer is the figure, however short it was.
  const double rate = done || seconds >= kSettleSeconds ? measuredRate(moved, seconds) : 0.0;
  // Multiplied before dividing, as the integer quotient alone would be 0 until the end: 500 of
  // 1000 bytes fill 12 of the 24 cells.
  const int filled =
      total_ ? static_cast<int>(current_ * kBarWidth / total_) : (done ? kBarWidth : 0);
  const int percent = total_ ? static_cast<int>(current_ * 100 / total_) : 0;
  const std::string label = name_.empty() ? verb_ : itemLabel();
  const std::string speed = rate > 0 ? humanBytes(rate) + "/s" : "-- B/s";
  const std::string time =
      done ? "in " + humanDuration(seconds)
           : "ETA " + humanDuration(rate > 0 ? (total_ - current_) / rate : -1.0);
  std::fprintf(out_, "\r%s [%s%s] %3d%% %s of %s  %s  %s%s", label.c_str(),
               std::string(filled, '#').c_str(), std::string(kBarWidth - filled, '-').c_str(),
               percent, humanBytes(static_cast<double>(current_)).c_str(),
               humanBytes(static_cast<double>(total_)).c_str(), speed.c_str(), time.c_str(),
               kClearToEnd);
  std::fflush(out_);
  shown_ = Shown::bar;
  drawnAt_ = now;
}

void ProgressDisplay::beginStep(const std::string& what) {
  if (!onTerminal_) return;
  // A bar is closed with a newline and stays readable; an earlier step is simply drawn over.
  if (shown_ == Shown::bar) finish();
  step_ = what;
  drawStep();
}

void ProgressDisplay::drawStep() {
  // sizeof counts the terminating zero, hence the 1 taken off: four characters take turns, and
  // turn 5 shows the same one as turn 1.
  std::fprintf(out_, "\r%c %s%s", kSpinner[turn_ % (sizeof kSpinner - 1)], step_.c_str(),
               kClearToEnd);
  std::fflush(out_);
  shown_ = Shown::step;
}

void ProgressDisplay::endStep() {
  if (shown_ == Shown::step) finish();
}

void ProgressDisplay::tick() {
  ++turn_;
  if (shown_ == Shown::step) drawStep();
  // A completed bar is left alone, since redrawing it would let its elapsed time grow and its
  // average rate sink.
  if (shown_ == Shown::bar && !(total_ > 0 && current_ >= total_)) drawBar(clock_());
}

void ProgressDisplay::finish() {
  if (shown_ == Shown::bar) std::fputc('\n', out_);
  // Wiped without a newline, so the next output takes the spinner's place.
  if (shown_ == Shown::step) std::fprintf(out_, "\r%s", kClearToEnd);
  if (shown_ != Shown::nothing) std::fflush(out_);
  shown_ = Shown::nothing;
}

}  // namespace plyr
