#pragma once
// A record of what the player saw, for tests. A player left running (the demo device, a long
// benchmark) must not grow without end, so past a limit the oldest half is forgotten.

#include <cstddef>
#include <utility>
#include <vector>

namespace plyrsim {

template <typename T>
void appendBounded(std::vector<T>& log, T entry, std::size_t limit = 65536) {
  if (log.size() >= limit)
    log.erase(log.begin(), log.begin() + static_cast<std::ptrdiff_t>(limit / 2));
  log.push_back(std::move(entry));
}

}  // namespace plyrsim
