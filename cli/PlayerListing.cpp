/*
 * Reads a directory out of the control one entry and one field at a time. The getters take only an
 * index, so they describe whatever list() or refresh() loaded last. read() therefore lists first
 * and then copies everything into a DirectoryContents, which can still be searched after the
 * control has moved on to another directory.
 */
#include "PlayerListing.h"

#include <strings.h>

namespace plyr {

std::time_t ListedEntry::modified() const {
  std::tm local{};
  local.tm_year = year - 1900;
  local.tm_mon = month - 1;
  local.tm_mday = day;
  local.tm_hour = hour;
  local.tm_min = minute;
  local.tm_sec = second;
  // -1 lets mktime work out whether daylight saving time applied on that date; 0 would put summer
  // times an hour off.
  local.tm_isdst = -1;
  const std::time_t stamp = std::mktime(&local);
  // mktime gives -1 for a time it cannot express, and dates before 1970 are negative too; both
  // become 0.
  return stamp < 0 ? 0 : stamp;
}

bool ListedEntry::named(const std::string& name) const {
  return strcasecmp(longName.c_str(), name.c_str()) == 0 ||
         strcasecmp(shortName.c_str(), name.c_str()) == 0;
}

const ListedEntry* DirectoryContents::find(const std::string& name) const {
  for (const ListedEntry& e : entries)
    if (e.named(name)) return &e;
  return nullptr;
}

bool PlayerListing::refresh() { return control_.callBool(memory_.member("Refresh")); }

bool PlayerListing::list(const std::string& path) {
  return control_.callBool(memory_.member("ListDirIn"), CallArgs().text(path));
}

std::optional<DirectoryContents> PlayerListing::read(const std::string& path) {
  if (!list(path)) return std::nullopt;
  DirectoryContents contents;
  const int32_t entries = count();
  for (int32_t i = 0; i < entries; ++i) contents.entries.push_back(entry(i));
  contents.freeSpace = freeSpace();
  return contents;
}

int32_t PlayerListing::count() { return control_.callLong(memory_.member("GetFileCountIn")); }

ListedEntry PlayerListing::entry(int32_t index) {
  ListedEntry e;
  e.longName = control_.callText(memory_.member("GetFileNameIn"), CallArgs().i4(index));
  e.shortName = control_.callText(memory_.member("GetShortNameIn"), CallArgs().i4(index));
  // The cast reads the signed result as unsigned, so -2147483648 becomes a size of 2147483648.
  e.size = static_cast<uint32_t>(
      control_.callLong(memory_.member("GetFileSizeIn"), CallArgs().i4(index)));
  const int16_t attribute =
      control_.callShort(memory_.member("GetFileAttrIn"), CallArgs().i4(index));
  e.directory = control_.callBool("IsDirectory", CallArgs().i2(attribute));
  CallArgs date;
  date.i4(index).outputI2().outputI2().outputI2();
  control_.callWithOutputs(memory_.member("GetFileDateIn"), date);
  // The index is argument 0, so the three outputs sit at positions 1 to 3.
  e.year = date.outputI2(1);
  e.month = date.outputI2(2);
  e.day = date.outputI2(3);
  CallArgs time;
  time.i4(index).outputI2().outputI2().outputI2();
  control_.callWithOutputs(memory_.member("GetFileTimeIn"), time);
  e.hour = time.outputI2(1);
  e.minute = time.outputI2(2);
  e.second = time.outputI2(3);
  return e;
}

uint32_t PlayerListing::freeSpace() {
  return static_cast<uint32_t>(control_.callLong(memory_.member("GetFreeSpaceIn")));
}

uint32_t PlayerListing::totalSpace() {
  return static_cast<uint32_t>(control_.callLong(memory_.member("GetTotalSpaceIn")));
}

std::optional<ListedEntry> PlayerListing::find(const std::string& name) {
  const int32_t entries = count();
  for (int32_t i = 0; i < entries; ++i) {
    // entry() makes seven calls on the control, so the scan stops at the first match.
    ListedEntry e = entry(i);
    if (e.named(name)) return e;
  }
  return std::nullopt;
}

}  // namespace plyr
