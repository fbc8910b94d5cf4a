/*
 * Answers questions about directories from a map of listings and asks the player only for what the
 * map lacks. Successful listings enter through relist, which also records the memory's space and
 * which directory the control listed last. changed and forgetAll drop what a change made stale, so
 * callers must report a change before they look again.
 */
#include "DirectoryCache.h"

namespace plyr {

const DirectoryContents* DirectoryCache::contents(const PlayerPath& dir) {
  if (const DirectoryContents* known = cached(dir)) return known;
  // A path that is no directory is never listed: the player would only fail to change into it.
  if (state(dir) != State::present) return nullptr;
  return relist(dir);
}

// A pointer returned earlier for dir does not survive this call: the stored listing is
// overwritten, or erased on failure. Copy what must outlast it.
const DirectoryContents* DirectoryCache::relist(const PlayerPath& dir) {
  auto listed = listing_.read(dir);
  if (!listed) {
    ++generation_;
    known_.erase(dir);
    controlList_.reset();
    return nullptr;
  }
  controlList_ = dir;
  ++generation_;
  space_ = std::make_pair(listed->freeSpace, listed->totalSpace);
  return &(known_[dir] = std::move(*listed));
}

std::vector<PlayerPath> DirectoryCache::cachedDirectories() const {
  std::vector<PlayerPath> dirs;
  for (const auto& [dir, contents] : known_) dirs.push_back(dir);
  return dirs;
}

const DirectoryContents* DirectoryCache::cached(const PlayerPath& dir) const {
  const auto known = known_.find(dir);
  return known == known_.end() ? nullptr : &known->second;
}

// Works down from the root by recursion: for B inside A it settles the root, then A, then looks
// for B in A's listing. The first ancestor that is not present decides the answer, so a file in
// the middle of the path gives notDirectory.
DirectoryCache::State DirectoryCache::state(const PlayerPath& dir) {
  if (dir.isRoot()) return cached(dir) || relist(dir) ? State::present : State::unreadable;
  if (const State up = state(dir.parent()); up != State::present) return up;
  const DirectoryContents* above = contents(dir.parent());
  if (!above) return State::unreadable;
  const ListedEntry* entry = above->find(dir.leaf());
  if (!entry) return State::missing;
  return entry->directory ? State::present : State::notDirectory;
}

const ListedEntry* DirectoryCache::find(const PlayerPath& path) {
  if (path.isRoot()) return nullptr;
  const DirectoryContents* dir = contents(path.parent());
  return dir ? dir->find(path.leaf()) : nullptr;
}

bool DirectoryCache::listForControl(const PlayerPath& dir) {
  if (controlList_ == dir && cached(dir)) return true;
  return relist(dir) != nullptr;
}

void DirectoryCache::changed(const PlayerPath& dir) {
  ++generation_;
  known_.erase(dir);
  controlList_.reset();
  space_.reset();
  lastChanged_ = dir;
}

void DirectoryCache::forgetAll() {
  ++generation_;
  known_.clear();
  controlList_.reset();
  space_.reset();
  lastChanged_ = PlayerPath();
}

std::optional<std::pair<uint32_t, uint32_t>> DirectoryCache::space() {
  // The directory changed last is tried first, as its listing is needed again anyway; the root
  // stands in when that one cannot be listed.
  if (!space_ && !relist(lastChanged_)) relist(PlayerPath());
  return space_;
}

}  // namespace plyr
