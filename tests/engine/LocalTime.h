#pragma once
// A moment given by its local calendar date and clock time, as a PC file time.

#include <ctime>

namespace plyrtest {

inline std::time_t localTime(int year, int month, int day, int hour, int minute, int second) {
  std::tm tm{};
  tm.tm_year = year - 1900;
  tm.tm_mon = month - 1;
  tm.tm_mday = day;
  tm.tm_hour = hour;
  tm.tm_min = minute;
  tm.tm_sec = second;
  tm.tm_isdst = -1;  // summer time as the zone has it on that day
  return std::mktime(&tm);
}

}  // namespace plyrtest
