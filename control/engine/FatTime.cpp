/*
 * Converts between PC file times and FAT words through the C library's local-time functions, so
 * the process's time zone shapes both directions. Packing relies on fields that are already in
 * range, while unpacking clamps them, since a stored word can hold any bit pattern.
 */
#include "FatTime.h"

#include <algorithm>

namespace plyrlink {

FatDateTime packFat(int year, int month, int day, int hour, int minute, int second) {
  FatDateTime fat;
  // 2024-03-05 packs as 44 << 9 | 3 << 5 | 5 = 0x5865.
  fat.date = static_cast<uint16_t>((year - kFatFirstYear) << 9 | month << 5 | day);
  fat.time = static_cast<uint16_t>(hour << 11 | minute << 5 | second / 2);
  return fat;
}

FatDateTime fatFromFileTime(std::time_t fileTime) {
  std::tm local{};
  if (!localtime_r(&fileTime, &local)) return packFat(kFatFirstYear, 1, 1, 0, 0, 0);
  const int year = local.tm_year + 1900;
  if (year < kFatFirstYear) return packFat(kFatFirstYear, 1, 1, 0, 0, 0);
  if (year > kFatLastYear) return packFat(kFatLastYear, 12, 31, 23, 59, 58);
  // A leap second (tm_sec 60) stays within the minute.
  return packFat(year, local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min,
                 std::min(local.tm_sec, 59));
}

std::time_t fileTimeFromFat(FatDateTime fat) {
  std::tm local{};
  local.tm_year = kFatFirstYear + (fat.date >> 9 & 0x7F) - 1900;
  local.tm_mon = std::clamp(fat.date >> 5 & 0x0F, 1, 12) - 1;
  // Day 31 of a shorter month passes; mktime carries 31 April over to 1 May.
  local.tm_mday = std::max(fat.date & 0x1F, 1);
  local.tm_hour = std::min(fat.time >> 11 & 0x1F, 23);
  local.tm_min = std::min(fat.time >> 5 & 0x3F, 59);
  local.tm_sec = std::min((fat.time & 0x1F) * 2, 59);
  local.tm_isdst = -1;  // let the zone rules say whether summer time applies
  return std::mktime(&local);
}

}  // namespace plyrlink
