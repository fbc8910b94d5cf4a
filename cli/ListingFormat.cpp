/*
 * Turns the figures of a listed entry into text and estimates how close a listing came to the
 * control's limit. validDate decides for both date functions, and isoDate only alters what
 * shownDate built. jsonString walks its text one UTF-8 sequence at a time, with utf8Length telling
 * good sequences from bad bytes. The count from directoryEntriesUsed is what mayBeCut expects. The
 * functions share no changing state, so they can be called in any order.
 */
#include "ListingFormat.h"

#include <cstdio>

namespace plyr {

namespace {
constexpr int32_t kLongestLongNameEntries = 10;  // 127 bytes of name at 13 characters an entry
constexpr int kLongNameCharsPerEntry = 13;

bool leapYear(int year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

// month must be 1 to 12, as it indexes the table; validDate tests it before calling.
int daysIn(int year, int month) {
  static const int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return month == 2 && leapYear(year) ? 29 : kDays[month - 1];
}

// The UTF-16 units of a UTF-8 text, as a long name stores it.
int utf16Units(const std::string& text) {
  int units = 0;
  for (unsigned char c : text) {
    if ((c & 0xC0) != 0x80) ++units;  // each lead byte starts a code point
    if (c >= 0xF0) ++units;           // beyond the basic plane: a surrogate pair
  }
  return units;
}

// The length of the valid UTF-8 sequence at text[i], 0 when there is none.
size_t utf8Length(const std::string& text, size_t i) {
  const auto byte = [&](size_t k) { return static_cast<unsigned char>(text[k]); };
  const unsigned char lead = byte(i);
  if (lead < 0x80) return 1;
  size_t length = 0;
  // min is the smallest code point that needs this length. It exposes overlong forms: C0 80
  // decodes to 0, below 0x80, and is refused.
  uint32_t point = 0, min = 0;
  if ((lead & 0xE0) == 0xC0) {
    length = 2, point = lead & 0x1F, min = 0x80;
  } else if ((lead & 0xF0) == 0xE0) {
    length = 3, point = lead & 0x0F, min = 0x800;
  } else if ((lead & 0xF8) == 0xF0) {
    length = 4, point = lead & 0x07, min = 0x10000;
  } else {
    return 0;
  }
  // Must come before the loop, which reads up to length - 1 bytes past the lead.
  if (i + length > text.size()) return 0;
  for (size_t k = 1; k < length; ++k) {
    if ((byte(i + k) & 0xC0) != 0x80) return 0;
    point = (point << 6) | (byte(i + k) & 0x3F);
  }
  if (point < min || point > 0x10FFFF || (point >= 0xD800 && point <= 0xDFFF)) return 0;
  return length;
}
}  // namespace

std::string humanSize(uint64_t bytes) {
  static const char kUnits[] = "KMGT";
  if (bytes < 1024) return std::to_string(bytes);
  uint64_t divisor = 1024;
  for (size_t unit = 0;; ++unit, divisor *= 1024) {
    // Division rounded up; a scale of 10 gives tenths. For 1025 bytes up(10) is 11273 / 1024 = 11,
    // shown as "1.1K".
    const auto up = [&](uint64_t scale) { return (bytes * scale + divisor - 1) / divisor; };
    char text[32];
    // sizeof counts the closing null, so this is true at 'T', where the loop ends however large
    // the number is.
    const bool last = unit + 2 == sizeof kUnits;
    // One decimal is shown only up to 9.9. For 10200 bytes up(10) is 100, so the whole number is
    // used: "10K".
    if (up(10) < 100) {
      std::snprintf(text, sizeof text, "%llu.%llu%c", static_cast<unsigned long long>(up(10) / 10),
                    static_cast<unsigned long long>(up(10) % 10), kUnits[unit]);
      return text;
    }
    // A value that rounds up to 1024 moves on to the next unit: 1048000 bytes would be 1024K and
    // come out as "1.0M".
    if (up(1) < 1024 || last) {
      std::snprintf(text, sizeof text, "%llu%c", static_cast<unsigned long long>(up(1)),
                    kUnits[unit]);
      return text;
    }
  }
}

bool validDate(const ListedEntry& e) {
  return e.month >= 1 && e.month <= 12 && e.day >= 1 && e.day <= daysIn(e.year, e.month) &&
         e.hour >= 0 && e.hour < 24 && e.minute >= 0 && e.minute < 60 && e.second >= 0 &&
         e.second < 60;
}

std::string shownDate(const ListedEntry& e) {
  if (!validDate(e)) return "invalid date       ";
  char text[32];
  std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d", e.year, e.month, e.day, e.hour,
                e.minute, e.second);
  return text;
}

std::string isoDate(const ListedEntry& e) {
  if (!validDate(e)) return {};
  std::string text = shownDate(e);
  // With a year of four digits, index 10 is the blank between date and time.
  text[10] = 'T';
  return text;
}

std::string jsonString(const std::string& text) {
  std::string out = "\"";
  size_t i = 0;
  while (i < text.size()) {
    const auto c = static_cast<unsigned char>(text[i]);
    const size_t length = utf8Length(text, i);
    // Skips a single byte, so that a valid sequence right after a bad byte is still found.
    if (length == 0) {
      out += "\\ufffd";
      ++i;
      continue;
    }
    if (c == '"' || c == '\\') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c == '\n') {
      out += "\\n";
    } else if (c == '\t') {
      out += "\\t";
    } else if (c == '\r') {
      out += "\\r";
    } else if (c < 0x20 || c == 0x7F) {
      char escape[8];
      std::snprintf(escape, sizeof escape, "\\u%04x", c);
      out += escape;
    } else {
      out.append(text, i, length);
    }
    i += length;
  }
  return out + "\"";
}

int32_t directoryEntriesUsed(const std::vector<ListedEntry>& entries, bool subdirectory) {
  int32_t used = subdirectory ? 2 : 0;
  for (const ListedEntry& e : entries) {
    ++used;
    // A long name of 14 units takes (14 + 12) / 13 = 2 entries besides the short one, 3 in all.
    if (!e.longName.empty() && e.longName != e.shortName)
      used += (utf16Units(e.longName) + kLongNameCharsPerEntry - 1) / kLongNameCharsPerEntry;
  }
  return used;
}

bool mayBeCut(int32_t entriesUsed) {
  // The limit is 65527 / 32 = 2047. After 2036 entries the largest next one, 10 + 1, still fits
  // exactly; from 2037 on it might not.
  return entriesUsed > kListingEntryLimit - kLongestLongNameEntries - 1;
}

}  // namespace plyr
