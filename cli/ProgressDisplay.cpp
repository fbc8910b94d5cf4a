#include "ProgressDisplay.h"

#include <algorithm>

namespace plyr {

namespace {
constexpr int kBarWidth = 30;
}

std::string humanBytes(double bytes) {
  static const char* const kUnits[] = {"B", "kB", "MB", "GB"};
  int unit = 0;
  while (bytes >= 1000.0 && unit < 3) {
    bytes /= 1000.0;
    ++unit;
  }
  char text[32];
  std::snprintf(text, sizeof text, unit == 0 ? "%.0f %s" : "%.1f %s", bytes, kUnits[unit]);
  return text;
}

void ProgressDisplay::update(const char* verb, uint32_t current, uint32_t total, double rate) {
  const uint32_t shown = std::min(current, total);
  // bits per millisecond are kilobits per second: times 1000 / 8 gives bytes per second.
  // A rate of 0 means the link had no time to measure one.
  const std::string speed = rate > 0 ? humanBytes(rate * 125.0) + "/s" : std::string();
  if (!onTerminal_) {
    if (total > 0 && current >= total)
      std::fprintf(out_, "%s %s%s%s%s\n", verb, humanBytes(total).c_str(),
                   speed.empty() ? "" : " (", speed.c_str(), speed.empty() ? "" : ")");
    return;
  }
  const int filled = total ? static_cast<int>(uint64_t{shown} * kBarWidth / total) : kBarWidth;
  const int percent = total ? static_cast<int>(uint64_t{shown} * 100 / total) : 100;
  std::fprintf(out_, "\r%s [%s%s] %3d%% %s of %s  %s ", verb, std::string(filled, '#').c_str(),
               std::string(kBarWidth - filled, '-').c_str(), percent, humanBytes(shown).c_str(),
               humanBytes(total).c_str(), speed.c_str());
  std::fflush(out_);
  drawing_ = true;
}

void ProgressDisplay::finish() {
  if (drawing_) std::fputc('\n', out_);
  drawing_ = false;
}

}  // namespace plyr
