#pragma once
// A memory's listing as the control keeps it after it listed a directory, read through its list
// getters.

#include <cstdint>
#include <ctime>
#include <optional>
#include <string>
#include <vector>

#include "PlayerPath.h"
#include "plyrlink_client.hpp"

namespace plyr {

struct ListedEntry {
  std::string longName;
  std::string shortName;
  uint32_t size = 0;
  bool directory = false;
  int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
  // The entry's date and time as a PC time stamp (local time, as the player keeps it).
  std::time_t modified() const;
  // The name the player shows: the long name, else the 8.3 one.
  const std::string& name() const { return longName.empty() ? shortName : longName; }
  // Whether name is this entry's long or short name, compared without regard to case.
  bool named(const std::string& name) const;
  // "." and "..", which a sub-directory lists first.
  bool isDotEntry() const { return longName == "." || longName == ".."; }
};

// One directory as a listing showed it.
struct DirectoryContents {
  std::vector<ListedEntry> entries;  // without "." and ".."
  uint32_t freeSpace = 0;
  uint32_t totalSpace = 0;
  // The entry shown under name, else the one whose long or short name it is in any case.
  const ListedEntry* find(const std::string& name) const;
};

class PlayerListing {
 public:
  PlayerListing(plyrlink::Client& control, plyrlink::Memory memory)
      : control_(control), memory_(memory) {}
  // Lists the memory's root again; false when the player could not be listed.
  bool refresh() { return control_.refresh(memory_); }
  // Lists the directory at path instead.
  bool list(const PlayerPath& dir) { return control_.listDirectory(memory_, dir.text()); }
  // Lists the directory at path and reads all its entries; nothing when it could not be listed.
  std::optional<DirectoryContents> read(const PlayerPath& dir);
  int32_t count() { return control_.fileCount(memory_); }
  ListedEntry entry(int32_t index);
  uint32_t freeSpace() { return control_.freeSpace(memory_); }
  uint32_t totalSpace() { return control_.totalSpace(memory_); }

 private:
  plyrlink::Client& control_;
  plyrlink::Memory memory_;
};

}  // namespace plyr
