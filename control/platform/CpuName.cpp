/*
 * Scans a cpuinfo-style file line by line and returns the value of the first "model name" entry,
 * trimmed and cut to kMaxCpuNameBytes, or an empty string when the file cannot be opened or has no
 * such entry within kMaxLines lines.
 */
#include "platform/CpuName.h"

#include <fstream>
#include <string_view>

namespace plyrlink {

namespace {

// cpuinfo is small; anything beyond this is not a processor table.
constexpr std::size_t kMaxLines = 4096;
constexpr std::size_t kMaxLineBytes = 4096;

std::string_view trimmed(std::string_view text) {
  const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
  while (!text.empty() && blank(text.front())) {
    text.remove_prefix(1);
  }
  while (!text.empty() && blank(text.back())) {
    text.remove_suffix(1);
  }
  return text;
}

}  // namespace

std::string cpuName(const std::string& cpuinfoPath) {
  std::ifstream in(cpuinfoPath);
  if (!in) {
    return {};
  }
  std::string line;
  for (std::size_t n = 0; n < kMaxLines; ++n) {
    line.clear();
    // Read one line, keeping at most kMaxLineBytes of it.
    char c;
    bool any = false;
    while (in.get(c)) {
      any = true;
      if (c == '\n') {
        break;
      }
      // Bytes past the limit are still read but dropped, so memory stays bounded and the next pass
      // begins at a real line start.
      if (line.size() < kMaxLineBytes) {
        line.push_back(c);
      }
    }
    // A blank line sets any through its newline; a pass that reads nothing has met the end.
    if (!any) {
      break;
    }
    const std::size_t colon = line.find(':');
    if (colon == std::string::npos) {
      continue;
    }
    if (trimmed(std::string_view(line).substr(0, colon)) != "model name") {
      continue;
    }
    std::string_view value = trimmed(std::string_view(line).substr(colon + 1));
    return std::string(value.substr(0, kMaxCpuNameBytes));
  }
  return {};
}

std::string cpuName() { return cpuName("/proc/cpuinfo"); }

}  // namespace plyrlink
