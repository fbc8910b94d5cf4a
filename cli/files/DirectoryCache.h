#pragma once
// The directories of one memory as plyr and the mount have listed them. A directory is listed
// once and answered from here until something changes it. The control keeps one list of its
// own, of the directory it listed last, and checks new names and picks short names against it:
// listForControl lists again when that list is of another directory or stale.
// Not thread-safe: its owner serialises the calls.

#include <cstdint>
#include <map>
#include <optional>
#include <utility>
#include <vector>

#include "PlayerListing.h"

namespace plyr {

class DirectoryCache {
 public:
  enum class State { present, missing, notDirectory, unreadable };

  DirectoryCache(plyrlink::Client& control, plyrlink::Memory memory) : listing_(control, memory) {}

  // The entries of the directory dir, from here or listed now; nullptr when dir is no
  // directory of the memory or cannot be listed.
  const DirectoryContents* contents(const PlayerPath& dir);
  // Lists dir again now.
  const DirectoryContents* relist(const PlayerPath& dir);
  // The listing of dir when it is known, without asking the player.
  const DirectoryContents* cached(const PlayerPath& dir) const;
  // Whether dir is a directory of the memory, from the listing of its parent.
  State state(const PlayerPath& dir);
  // The entry at path; nullptr when its directory holds none or cannot be listed.
  const ListedEntry* find(const PlayerPath& path);
  // Makes the control's own list that of dir.
  bool listForControl(const PlayerPath& dir);
  // After a change in dir: its listing and the control's list are stale.
  void changed(const PlayerPath& dir);
  // After a change that may show in any directory (a directory renamed or removed).
  void forgetAll();
  // Grows with every listing and change, so that a copy of what is known can tell it is stale.
  uint64_t generation() const { return generation_; }
  // The directories known now.
  std::vector<PlayerPath> cachedDirectories() const;
  // The memory's free and total bytes as the last listing gave them, listed again after a
  // change; nothing when the memory cannot be listed.
  std::optional<std::pair<uint32_t, uint32_t>> space();
  // The same without listing: nothing after a change.
  std::optional<std::pair<uint32_t, uint32_t>> cachedSpace() const { return space_; }

 private:
  PlayerListing listing_;
  std::map<PlayerPath, DirectoryContents> known_;
  std::optional<PlayerPath> controlList_;               // the directory the control's list is of
  std::optional<std::pair<uint32_t, uint32_t>> space_;  // until a change
  PlayerPath lastChanged_;
  uint64_t generation_ = 0;
};

}  // namespace plyr
