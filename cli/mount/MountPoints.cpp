/*
 * Finds the processes that serve mounted players by reading the kernel's mount table. sourceName
 * writes a process number behind a prefix and mountedPlayers reads it back, so the two must agree
 * on the prefixes. serverOf picks a mount by its folder, and waitForEnd polls the process until it
 * has ended.
 */
#include "MountPoints.h"

#include <signal.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <string_view>
#include <thread>

namespace plyr::mount {

namespace {
constexpr std::string_view kSourcePrefix = "plyr:";
constexpr std::string_view kSimulatedSourcePrefix = "plyr-sim:";

// The mount table writes space, tab, newline and backslash as \ and three octal digits.
std::string unescaped(const std::string& field) {
  std::string out;
  for (size_t i = 0; i < field.size(); ++i) {
    // "\040" is octal 40, character 32, a space; the three digits are then skipped.
    if (field[i] == '\\' && i + 3 < field.size()) {
      out += static_cast<char>(std::stoi(field.substr(i + 1, 3), nullptr, 8));
      i += 3;
    } else {
      out += field[i];
    }
  }
  return out;
}

// A process that ended but was not reaped yet counts as ended.
bool running(pid_t pid) {
  // Signal 0 delivers nothing and only tests whether the process can be signalled.
  if (::kill(pid, 0) != 0) return false;
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
  // The state letter follows the command name, which may itself contain ')', so the last one
  // counts. In "7 (plyr) S" it is at 7 and the state at 9.
  const size_t close = text.rfind(')');
  return close == std::string::npos || close + 2 >= text.size() || text[close + 2] != 'Z';
}
}  // namespace

std::string sourceName(pid_t server, bool simulated) {
  return std::string(simulated ? kSimulatedSourcePrefix : kSourcePrefix) + std::to_string(server);
}

std::vector<MountedPlayer> mountedPlayers() {
  std::vector<MountedPlayer> mounted;
  std::ifstream table("/proc/self/mountinfo");
  std::string line;
  while (std::getline(table, line)) {
    // ID PARENT MAJOR:MINOR ROOT MOUNTPOINT OPTIONS [TAGS...] - TYPE SOURCE SUPEROPTIONS
    std::istringstream fields(line);
    std::string id, parent, device, root, point, field;
    fields >> id >> parent >> device >> root >> point;
    // The number of tags varies, so fields are skipped up to the lone "-".
    while (fields >> field && field != "-") {
    }
    std::string type, source;
    fields >> type >> source;
    const bool simulated = source.starts_with(kSimulatedSourcePrefix);
    if (type != "fuse.plyr" || !(simulated || source.starts_with(kSourcePrefix))) continue;
    const std::string digits =
        source.substr((simulated ? kSimulatedSourcePrefix : kSourcePrefix).size());
    // Nine digits at most fit a 32-bit pid_t, and stol gets nothing it would throw on.
    if (digits.empty() || digits.find_first_not_of("0123456789") != std::string::npos ||
        digits.size() > 9)
      continue;
    mounted.push_back({static_cast<pid_t>(std::stol(digits)), unescaped(point), simulated});
  }
  return mounted;
}

pid_t serverOf(const std::string& mountPoint) {
  for (const MountedPlayer& m : mountedPlayers())
    if (m.mountPoint == mountPoint) return m.server;
  return 0;
}

void waitForEnd(pid_t server) {
  using namespace std::chrono_literals;
  // 3000 rounds of 20 ms make 60 seconds; the caller is not told whether the process ended or the
  // time ran out.
  for (int i = 0; i < 3000 && running(server); ++i) std::this_thread::sleep_for(20ms);
}

}  // namespace plyr::mount
