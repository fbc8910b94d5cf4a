#pragma once
// Listing data as a player sends it: total and free space, then 32-byte FAT directory entries.

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace plyrtest {

using DirEntry = std::array<uint8_t, 32>;

// A short entry; name83 holds the 8 name and 3 extension bytes, blank padded.
inline DirEntry shortEntry(std::string_view name83, uint32_t size, uint8_t attribute = 0x20,
                           uint16_t time = 0, uint16_t date = 0) {
  DirEntry e{};
  for (size_t i = 0; i < 11; ++i) e[i] = i < name83.size() ? uint8_t(name83[i]) : uint8_t(' ');
  e[11] = attribute;
  e[22] = uint8_t(time);
  e[23] = uint8_t(time >> 8);
  e[24] = uint8_t(date);
  e[25] = uint8_t(date >> 8);
  for (int i = 0; i < 4; ++i) e[28 + i] = uint8_t(size >> (8 * i));
  return e;
}

// The long-name entries of name in directory order (the last part first). Without a terminator a
// name of 13 x m characters fills its entries exactly; otherwise 0x0000 then 0xFFFF padding.
inline std::vector<DirEntry> longEntries(std::u16string_view name) {
  static constexpr size_t kOffsets[13] = {1, 3, 5, 7, 9, 14, 16, 18, 20, 22, 24, 28, 30};
  const size_t m = (name.size() + 12) / 13;
  std::vector<DirEntry> out;
  for (size_t part = m; part-- > 0;) {
    DirEntry e{};
    e[0] = uint8_t((part + 1) | (part + 1 == m ? 0x40 : 0));
    e[11] = 0x0F;
    for (size_t c = 0; c < 13; ++c) {
      const size_t at = part * 13 + c;
      const uint16_t unit = at < name.size() ? name[at] : at == name.size() ? 0x0000 : 0xFFFF;
      e[kOffsets[c]] = uint8_t(unit);
      e[kOffsets[c] + 1] = uint8_t(unit >> 8);
    }
    out.push_back(e);
  }
  return out;
}

struct ListingData {
  std::vector<uint8_t> bytes;
  ListingData(uint32_t total, uint32_t free) {
    for (uint32_t v : {total, free}) {
      for (int i = 3; i >= 0; --i) bytes.push_back(uint8_t(v >> (8 * i)));
    }
  }
  ListingData& add(const DirEntry& e) {
    bytes.insert(bytes.end(), e.begin(), e.end());
    return *this;
  }
  ListingData& add(const std::vector<DirEntry>& entries) {
    for (const DirEntry& e : entries) add(e);
    return *this;
  }
  uint32_t length() const { return uint32_t(bytes.size()); }
};

}  // namespace plyrtest
