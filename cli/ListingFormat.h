#pragma once
// How ls shows a listing's figures: sizes for people, dates that may be invalid, JSON text, and
// whether the control's listing may have been cut at its limit.

#include <cstdint>
#include <string>
#include <vector>

#include "files/PlayerListing.h"

namespace plyr {

// A listing carries at most this many directory entries: its length field has 16 bits, of which
// 8 bytes are the space figures and each entry takes 32. Long names take more than one entry.
inline constexpr int32_t kListingEntryLimit = (65535 - 8) / 32;

// 1023, 1.0K, 1.5K, 10K, 2.3M: powers of 1024, rounded up as ls -h does.
std::string humanSize(uint64_t bytes);

// Whether the entry's date and time name a real moment (2031-13-31 28:44:32 does not).
bool validDate(const ListedEntry& entry);
// "2024-01-31 12:00:00", or "invalid date" padded to the same width.
std::string shownDate(const ListedEntry& entry);
// "2024-01-31T12:00:00" (local time, as the player keeps it); empty when the date is invalid.
std::string isoDate(const ListedEntry& entry);

// text as a JSON string, quotes included: control characters escaped, bytes that are not UTF-8
// replaced by U+FFFD.
std::string jsonString(const std::string& text);

// The directory entries the listed entries take at least: one each, and those of a long name
// for each that has one. A subdirectory's listing also carries "." and "..".
int32_t directoryEntriesUsed(const std::vector<ListedEntry>& entries, bool subdirectory);
// Whether a listing that used this many entries may have been cut at the limit: the next entry
// (with a long name of up to ten entries) may not have fitted.
bool mayBeCut(int32_t entriesUsed);

}  // namespace plyr
