// What the control reads from the stored listings, without talking to the player.

#include "PlayerEngine.h"

namespace plyrlink {

namespace {
// The entry at index, or null outside 0 ... count - 1.
const FileEntry* entryAt(const FileList& list, int index) {
  // The vector's size alone is not enough: a delete lowers count but leaves a stale entry behind
  // it. The negative test comes before the cast, which would turn -1 into a huge index.
  if (index < 0 || index >= list.count || static_cast<size_t>(index) >= list.entries.size()) {
    return nullptr;
  }
  // Points into the listing itself, so it holds only until the entries change.
  return &list.entries[static_cast<size_t>(index)];
}
}  // namespace

std::string PlayerEngine::base_GetLongName(int memory, int index) {
  const FileEntry* e = entryAt(fileList(memory), index);
  return e ? e->longName : std::string();
}

std::string PlayerEngine::base_GetShortName(int memory, int index) {
  const FileEntry* e = entryAt(fileList(memory), index);
  return e ? e->shortName : std::string();
}

uint32_t PlayerEngine::base_GetFileSize(int memory, int index) {
  const FileEntry* e = entryAt(fileList(memory), index);
  // A result of 0 can mean an empty file or a bad index.
  return e ? e->size : 0;
}

int PlayerEngine::base_GetFileDate(int memory, int index, uint16_t& year, uint16_t& month,
                                   uint16_t& day) {
  const FileEntry* e = entryAt(fileList(memory), index);
  // The caller's variables keep their old values.
  if (!e) return 0;
  year = static_cast<uint16_t>((e->date >> 9 & 0x7F) + 1980);
  month = e->date >> 5 & 0x0F;
  day = e->date & 0x1F;
  return 1;
}

int PlayerEngine::base_GetFileTime(int memory, int index, uint16_t& hour, uint16_t& minute,
                                   uint16_t& second) {
  const FileEntry* e = entryAt(fileList(memory), index);
  if (!e) return 0;
  hour = e->time >> 11 & 0x1F;
  minute = e->time >> 5 & 0x3F;
  // Not clamped as in fileTimeFromFat: a raw 31 gives 62.
  second = static_cast<uint16_t>((e->time & 0x1F) * 2);
  return 1;
}

}  // namespace plyrlink
