#pragma once
// FAT date and time words, as the player stores them in its directory entries and expects them
// in a file announcement. They carry no time zone; we read and write them as the PC's local
// time, so a user sees the same clock time for a file on the PC and on the player.

#include <cstdint>
#include <ctime>

namespace plyrlink {

struct FatDateTime {
  uint16_t date = 0;  // bits 15-9 year - 1980, 8-5 month, 4-0 day
  uint16_t time = 0;  // bits 15-11 hour, 10-5 minute, 4-0 seconds / 2
};

inline constexpr int kFatFirstYear = 1980;
inline constexpr int kFatLastYear = 2107;

// The FAT words of a date and time whose year lies within the FAT years; seconds are rounded
// down to even.
FatDateTime packFat(int year, int month, int day, int hour, int minute, int second);

// The local date and time of a PC file time, seconds rounded down to even. Times before 1980
// give 1980-01-01 00:00:00 and times after 2107 give 2107-12-31 23:59:58, the FAT limits.
FatDateTime fatFromFileTime(std::time_t fileTime);

// The PC file time of FAT words read as local time; fields out of range are brought into range.
std::time_t fileTimeFromFat(FatDateTime fat);

}  // namespace plyrlink
