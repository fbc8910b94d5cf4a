#pragma once
// A memory's listing as the control keeps it after a refresh, read through its list getters.

#include <cstdint>
#include <ctime>
#include <optional>
#include <string>
#include <vector>

#include "ControlSession.h"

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
};

// One directory as a listing showed it.
struct DirectoryContents {
  std::vector<ListedEntry> entries;
  uint32_t freeSpace = 0;
  const ListedEntry* find(const std::string& name) const;
};

class PlayerListing {
 public:
  PlayerListing(ControlClient& control, const MemoryOption& memory)
      : control_(control), memory_(memory) {}
  // Lists the memory's root again; false when the player could not be listed.
  bool refresh();
  // Lists the directory at path instead (the root for "" or "\\").
  bool list(const std::string& path);
  // Lists the directory at path and reads all its entries; nothing when it could not be listed.
  std::optional<DirectoryContents> read(const std::string& path);
  int32_t count();
  ListedEntry entry(int32_t index);
  uint32_t freeSpace();
  uint32_t totalSpace();
  // The entry whose long or short name is name (compared without regard to case).
  std::optional<ListedEntry> find(const std::string& name);

 private:
  ControlClient& control_;
  const MemoryOption& memory_;
};

}  // namespace plyr
