// Members that read the stored listings without talking to the player.

#include "MethodHelpers.h"

namespace plyrlink::methods {

namespace {
// The directory bit of a FAT attribute byte. IsDirectory tests it alone: 0x30 & 0x10 is 0x10, a
// directory, while 0x20 & 0x10 is 0, not a directory.
constexpr uint8_t kDirectoryAttribute = 0x10;

// The upper bound for the attribute lookup: accepted indexes run from 0 to this value less 1.
Variant count(CTunelinkCtrl& c, int memory) {
  return Variant::i4(c.engine().fileList(memory).count);
}

// Sizes and spaces are 32-bit unsigned on the player and long at the boundary.
Variant asLong(uint32_t value) { return Variant::i4(static_cast<int32_t>(value)); }

// An index outside the list gives 0, which IsDirectory then reports as no directory.
Variant attribute(CTunelinkCtrl& c, int memory, int32_t index) {
  const FileList& list = c.engine().fileList(memory);
  // Count and vector are separate values, and a refresh resets only the count beforehand, so the
  // index is held against both; with a count of 3, index 2 is the last one accepted. The sign is
  // tested before the cast to size_t, which would turn -1 into a huge number.
  if (index < 0 || index >= list.count || static_cast<size_t>(index) >= list.entries.size())
    return Variant::i2(0);
  return Variant::i2(list.entries[static_cast<size_t>(index)].attribute);
}

// The last three arguments are empty slots that invokeMethod made; it copies them to the caller's
// variables after this returns.
Variant date(CTunelinkCtrl& c, int memory, Args a) {
  uint16_t year = 0, month = 0, day = 0;
  const int result = c.engine().base_GetFileDate(memory, a[0].asI4(), year, month, day);
  // Written whatever the result: a value the engine did not set reaches the caller as 0.
  a[1].assign(Variant::i2(static_cast<int16_t>(year)));
  a[2].assign(Variant::i2(static_cast<int16_t>(month)));
  a[3].assign(Variant::i2(static_cast<int16_t>(day)));
  return boolResult(result);
}

// Follows the pattern of date, with the same by-reference slots and the same zeros where the
// engine sets nothing.
Variant time(CTunelinkCtrl& c, int memory, Args a) {
  uint16_t hour = 0, minute = 0, second = 0;
  const int result = c.engine().base_GetFileTime(memory, a[0].asI4(), hour, minute, second);
  a[1].assign(Variant::i2(static_cast<int16_t>(hour)));
  a[2].assign(Variant::i2(static_cast<int16_t>(minute)));
  a[3].assign(Variant::i2(static_cast<int16_t>(second)));
  return boolResult(result);
}
}  // namespace

// These members mostly read what an earlier refresh or directory listing stored, so one of those
// has to run first for useful answers. Through invokeMethod they still wait for the control's
// turn, although they do not use the link.
std::vector<MemberEntry> listMethods() {
  using T = ParamType;
  using C = CTunelinkCtrl;
  // Named Count, yet used as the index of one entry, starting at 0.
  const std::vector<ParamInfo> index = {{"Count", T::I4}};
  // The true marks a by-reference parameter: invokeMethod refuses the call with TypeMismatch
  // unless the caller's argument is by reference too.
  const std::vector<ParamInfo> dateParams = {
      {"Count", T::I4}, {"Year", T::I2, true}, {"Month", T::I2, true}, {"Day", T::I2, true}};
  const std::vector<ParamInfo> timeParams = {
      {"Count", T::I4}, {"Hour", T::I2, true}, {"Min", T::I2, true}, {"Sec", T::I2, true}};
  // Sizes and spaces above 2147483647 come out negative: 3000000000 is returned as -1294967296.
  // Numbers 59 to 62 run internal date, internal time, external time, external date, so the order
  // of the memories changes within the group.
  return {
      method("GetFileCountInInternalMemory", 53, T::I4, {},
             [](C& c, Args) { return count(c, kInternal); }),
      method("GetFileCountInExternalMemory", 54, T::I4, {},
             [](C& c, Args) { return count(c, kCard); }),
      method("GetFileNameInInternalMemory", 55, T::String, index,
             [](C& c, Args a) {
               // The engine resolves the index here; attribute is the one that looks into the
               // entries itself.
               return fromPlayer(c.engine().base_GetLongName(kInternal, a[0].asI4()));
             }),
      method(
          "GetFileNameInExternalMemory", 56, T::String, index,
          [](C& c, Args a) { return fromPlayer(c.engine().base_GetLongName(kCard, a[0].asI4())); }),
      method(
          "GetFileSizeInInternalMemory", 57, T::I4, index,
          [](C& c, Args a) { return asLong(c.engine().base_GetFileSize(kInternal, a[0].asI4())); }),
      method("GetFileSizeInExternalMemory", 58, T::I4, index,
             [](C& c, Args a) { return asLong(c.engine().base_GetFileSize(kCard, a[0].asI4())); }),
      method("GetFileDateInInternalMemory", 59, T::Bool, dateParams,
             [](C& c, Args a) { return date(c, kInternal, a); }),
      method("GetFileTimeInInternalMemory", 60, T::Bool, timeParams,
             [](C& c, Args a) { return time(c, kInternal, a); }),
      method("GetFileTimeInExternalMemory", 61, T::Bool, timeParams,
             [](C& c, Args a) { return time(c, kCard, a); }),
      method("GetFileDateInExternalMemory", 62, T::Bool, dateParams,
             [](C& c, Args a) { return date(c, kCard, a); }),
      method("GetFreeSpaceInInternalMemory", 68, T::I4, {},
             [](C& c, Args) { return asLong(c.engine().fileList(kInternal).freeSpace); }),
      method("GetFreeSpaceInExternalMemory", 69, T::I4, {},
             [](C& c, Args) { return asLong(c.engine().fileList(kCard).freeSpace); }),
      method("GetTotalSpaceInInternalMemory", 70, T::I4, {},
             [](C& c, Args) { return asLong(c.engine().fileList(kInternal).totalSpace); }),
      method("GetTotalSpaceInExternalMemory", 71, T::I4, {},
             [](C& c, Args) { return asLong(c.engine().fileList(kCard).totalSpace); }),
      method("GetFileAttrInInternalMemory", 85, T::I2, index,
             [](C& c, Args a) { return attribute(c, kInternal, a[0].asI4()); }),
      method("GetFileAttrInExternalMemory", 86, T::I2, index,
             [](C& c, Args a) { return attribute(c, kCard, a[0].asI4()); }),
      method("IsDirectory", 102, T::Bool, {{"intAttribute", T::I2}},
             [](C&, Args a) { return Variant::boolean((a[0].asI2() & kDirectoryAttribute) != 0); }),
      method("GetShortNameInExternalMemory", 107, T::String, index,
             [](C& c, Args a) {
               return fromPlayer(c.engine().base_GetShortName(kCard, a[0].asI4()));
             }),
      method("GetShortNameInInternalMemory", 108, T::String, index,
             [](C& c, Args a) {
               return fromPlayer(c.engine().base_GetShortName(kInternal, a[0].asI4()));
             }),
      // Error codes reach the container only through OnError.
      method("GetLastErrorCode", 122, T::I4, {}, [](C&, Args) { return Variant::i4(0); }),
  };
}

}  // namespace plyrlink::methods
