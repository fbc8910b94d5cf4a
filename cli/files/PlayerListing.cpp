/*
 * Reads a directory from the control into plain values that stay valid after the control lists
 * something else. read makes the control list the directory, then copies entry after entry by
 * index, so no other listing may come between.
 */
#include "PlayerListing.h"

#include <strings.h>

namespace plyr {

// mktime wants years from 1900 and months from 0: March 2003 becomes 103 and 2. A tm_isdst of -1
// lets it work out daylight saving. Failure and dates before 1970 both give 0.
std::time_t ListedEntry::modified() const {
  std::tm local{};
  local.tm_year = year - 1900;
  local.tm_mon = month - 1;
  local.tm_mday = day;
  local.tm_hour = hour;
  local.tm_min = minute;
  local.tm_sec = second;
  local.tm_isdst = -1;
  const std::time_t stamp = std::mktime(&local);
  return stamp < 0 ? 0 : stamp;
}

bool ListedEntry::named(const std::string& name) const {
  return strcasecmp(longName.c_str(), name.c_str()) == 0 ||
         strcasecmp(shortName.c_str(), name.c_str()) == 0;
}

// The shown name is tried exactly before the looser match, so an entry shown as "Song.mp3" is
// preferred to an earlier one shown as "SONG.MP3".
const ListedEntry* DirectoryContents::find(const std::string& name) const {
  for (const ListedEntry& e : entries)
    if (e.name() == name) return &e;
  for (const ListedEntry& e : entries)
    if (e.named(name)) return &e;
  return nullptr;
}

std::optional<DirectoryContents> PlayerListing::read(const PlayerPath& dir) {
  if (!list(dir)) return std::nullopt;
  DirectoryContents contents;
  const int32_t entries = count();
  for (int32_t i = 0; i < entries; ++i) {
    ListedEntry e = entry(i);
    // Dropping the dot entries lets callers take an empty vector as an empty directory.
    if (!e.isDotEntry()) contents.entries.push_back(std::move(e));
  }
  contents.freeSpace = freeSpace();
  contents.totalSpace = totalSpace();
  return contents;
}

ListedEntry PlayerListing::entry(int32_t index) {
  ListedEntry e;
  e.longName = control_.fileName(memory_, index);
  e.shortName = control_.shortName(memory_, index);
  e.size = static_cast<uint32_t>(control_.fileSize(memory_, index));
  e.directory = control_.isDirectory(control_.fileAttributes(memory_, index));
  plyrlink::FileDate date;
  control_.fileDate(memory_, index, date);
  e.year = date.year;
  e.month = date.month;
  e.day = date.day;
  plyrlink::FileTime time;
  control_.fileTime(memory_, index, time);
  e.hour = time.hour;
  e.minute = time.minute;
  e.second = time.second;
  return e;
}

}  // namespace plyr
