/*
 * Answers questions about directories from remembered listings and asks the player only when one
 * is not known. state() works down from the root, so a directory is looked up only once its parent
 * is known to be one.
 */
#include "PlayerDirectories.h"

#include "PlayerPath.h"

namespace plyr {

const DirectoryContents* PlayerDirectories::contents(const std::string& path) {
  if (const auto known = known_.find(path); known != known_.end()) return &known->second;
  return relist(path);
}

const DirectoryContents* PlayerDirectories::relist(const std::string& path) {
  auto listed = listing_.read(path);
  // Empty after a failure, so current() does not name a directory whose listing never came.
  current_ = listed ? path : std::string();
  if (!listed) {
    known_.erase(path);
    return nullptr;
  }
  return &(known_[path] = std::move(*listed));
}

PlayerDirectories::State PlayerDirectories::state(const std::string& path) {
  if (path == "\\") return contents(path) ? State::present : State::unreadable;
  const std::string parent = parentOf(path);
  // For \A\B the root is judged first, then \A; the first ancestor that is not a directory decides
  // the answer.
  if (const State up = state(parent); up != State::present) return up;
  const DirectoryContents* above = contents(parent);
  if (!above) return State::unreadable;
  const ListedEntry* entry = above->find(leafOf(path));
  if (!entry) return State::missing;
  return entry->directory ? State::present : State::notDirectory;
}

}  // namespace plyr
