#pragma once
// The directories of one memory as a command has listed them: each listed once until something
// changes it, so a batch asks the player for a directory only when it must.

#include <map>
#include <string>

#include "PlayerListing.h"

namespace plyr {

class PlayerDirectories {
 public:
  enum class State { present, missing, notDirectory, unreadable };

  PlayerDirectories(ControlClient& control, const MemoryOption& memory)
      : listing_(control, memory) {}
  // The directory's entries, listed now unless already known; nullptr when it cannot be listed.
  // The control's own listing is of this directory only when it was listed now.
  const DirectoryContents* contents(const std::string& path);
  // Lists the directory again, so the control's listing is of it (the control checks a new name
  // against its listing, and picks a free short name from it).
  const DirectoryContents* relist(const std::string& path);
  // Whether path (from the root) is a directory of the memory, from the listing of its parent.
  State state(const std::string& path);
  // The directory that was listed last (the one the control's listing holds); empty for none.
  const std::string& current() const { return current_; }
  // Forgets what is known of path, after a change to it.
  void forget(const std::string& path) { known_.erase(path); }

 private:
  PlayerListing listing_;
  std::map<std::string, DirectoryContents> known_;
  std::string current_;
};

}  // namespace plyr
