#pragma once
// Names on a FAT volume: 8.3 short names in their 11-byte form, VFAT long-name entries with their
// checksum, and the short name a long name gets when the player has to make one up.

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace plyrsim {

using ShortName = std::array<uint8_t, 11>;
using RawEntry = std::array<uint8_t, 32>;

inline constexpr size_t kLongNameChars = 13;  // UTF-16 units per long-name entry
inline constexpr size_t kMaxLongName = 255;

// "NAME.EXT" text to the 11-byte field (letters upper-cased, a leading 0xE5 stored as 0x05).
// False for anything that is not a valid 8.3 name.
bool parseShortName(std::string_view text, ShortName& out);
// The 11-byte field back to text: "NAME.EXT", "README", "." or "..".
std::string shortNameText(const uint8_t* field);
// A volume label to its 11-byte field (upper-cased, blank padded). False when too long or it
// holds a character FAT forbids.
bool parseLabel(std::string_view text, ShortName& out);

uint8_t longNameChecksum(const uint8_t* field);
// True for 1 … 255 UTF-16 units without the characters FAT forbids in long names, and not
// made of dots and blanks alone.
bool validLongName(std::u16string_view name);
// The long-name entries of name for the short name with this checksum, in directory order (the
// entry flagged 0x40, which holds the end of the name, comes first).
std::vector<RawEntry> buildLongNameEntries(std::u16string_view name, uint8_t checksum);
// Gathers the name of a run of long-name entries that ends right before the short entry at
// shortIndex of entries (32-byte records). count is how many precede it and belong to it (0 when
// the run is not a valid set for that short entry: wrong order, flags or checksum).
std::u16string longNameBefore(const uint8_t* entries, size_t shortIndex, size_t& count);

// The basis of a short name for a long name (upper-case, forbidden characters as '_', blanks and
// extra dots dropped) and whether it needs a "~N" tail because it is not the long name itself.
struct ShortNameBasis {
  std::string base;       // at most 8 bytes, never empty
  std::string extension;  // at most 3 bytes
  bool needsTail = false;
};
ShortNameBasis shortNameBasis(std::u16string_view longName);
// "BASE~N.EXT" with the base cut so that the whole fits in 8 characters.
std::string withNumericTail(const ShortNameBasis& basis, uint32_t n);
std::string joinShortName(const std::string& base, const std::string& extension);

// ASCII letters compared without regard to case; other bytes or units as they are.
bool sameNameIgnoringCase(std::string_view a, std::string_view b);
bool sameNameIgnoringCase(std::u16string_view a, std::u16string_view b);

}  // namespace plyrsim
