#pragma once
// The redo journal of an image file: the pages one commit changes, written to "IMAGE.journal"
// before any of them reaches the image. A journal that is whole (its checksum matches) holds a
// commit that may have reached the image only in part, and is replayed; one that is not was cut
// short before the image was touched, and is dropped.
//
// Layout, little-endian: "PLYRJNL1", the image size (8 bytes), the page count (4), 4 zero bytes;
// then per page its offset (8), length (4), 4 zero bytes and the bytes; last the FNV-1a 64
// checksum of everything before it.

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace plyrsim {

inline constexpr size_t kImagePageBytes = 4096;

// Changed pages by offset (a multiple of kImagePageBytes); the last page of an image may be
// shorter.
using ImagePages = std::map<uint64_t, std::vector<uint8_t>>;

std::vector<uint8_t> encodeJournal(uint64_t imageSize, const ImagePages& pages);
// False when the bytes are not a whole journal for an image of imageSize bytes.
bool decodeJournal(const std::vector<uint8_t>& bytes, uint64_t imageSize, ImagePages& pages);

}  // namespace plyrsim
