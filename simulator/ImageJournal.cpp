/*
 * Turns changed pages into one checksummed byte string and back, purely in memory. encodeJournal
 * appends the fields with put and seals them with fnv1a. decodeJournal checks that seal before
 * using the page count or a length, then reads the records in the order they were written.
 */
#include "ImageJournal.h"

#include <cstring>

namespace plyrsim {
namespace {

constexpr char kMagic[8] = {'P', 'L', 'Y', 'R', 'J', 'N', 'L', '1'};
constexpr size_t kHeaderBytes = 24;
constexpr size_t kRecordHeaderBytes = 16;
constexpr size_t kChecksumBytes = 8;

uint64_t fnv1a(const uint8_t* bytes, size_t length) {
  uint64_t hash = 0xcbf29ce484222325ull;
  for (size_t i = 0; i < length; ++i) {
    hash ^= bytes[i];
    hash *= 0x100000001b3ull;
  }
  return hash;
}

// Low byte first whatever the machine's own order: 0x1234 in 4 bytes becomes 34 12 00 00.
void put(std::vector<uint8_t>& out, uint64_t value, size_t bytes) {
  for (size_t i = 0; i < bytes; ++i) out.push_back(static_cast<uint8_t>(value >> (8 * i)));
}

uint64_t get(const uint8_t* in, size_t bytes) {
  uint64_t value = 0;
  for (size_t i = 0; i < bytes; ++i) value |= uint64_t{in[i]} << (8 * i);
  return value;
}

}  // namespace

std::vector<uint8_t> encodeJournal(uint64_t imageSize, const ImagePages& pages) {
  std::vector<uint8_t> out(kMagic, kMagic + sizeof kMagic);
  put(out, imageSize, 8);
  put(out, pages.size(), 4);
  put(out, 0, 4);
  for (const auto& [offset, bytes] : pages) {
    put(out, offset, 8);
    put(out, bytes.size(), 4);
    put(out, 0, 4);
    out.insert(out.end(), bytes.begin(), bytes.end());
  }
  put(out, fnv1a(out.data(), out.size()), 8);
  return out;
}

// On false, pages may still hold the records read before the failure.
bool decodeJournal(const std::vector<uint8_t>& bytes, uint64_t imageSize, ImagePages& pages) {
  pages.clear();
  // Keeps the header reads in bounds and body from wrapping around.
  if (bytes.size() < kHeaderBytes + kChecksumBytes) return false;
  const size_t body = bytes.size() - kChecksumBytes;
  if (std::memcmp(bytes.data(), kMagic, sizeof kMagic) != 0 ||
      get(&bytes[body], 8) != fnv1a(bytes.data(), body) || get(&bytes[8], 8) != imageSize)
    return false;
  const uint64_t count = get(&bytes[16], 4);
  size_t at = kHeaderBytes;
  for (uint64_t i = 0; i < count; ++i) {
    if (body - at < kRecordHeaderBytes) return false;
    const uint64_t offset = get(&bytes[at], 8);
    const size_t length = static_cast<size_t>(get(&bytes[at + 8], 4));
    at += kRecordHeaderBytes;
    // The offset is checked first so that the subtraction cannot wrap; in a 10000-byte image,
    // offset 8192 leaves room for at most 1808 bytes.
    if (length > kImagePageBytes || length > body - at || offset > imageSize ||
        length > imageSize - offset)
      return false;
    pages[offset].assign(bytes.begin() + static_cast<std::ptrdiff_t>(at),
                         bytes.begin() + static_cast<std::ptrdiff_t>(at + length));
    at += length;
  }
  // Leftover bytes between the last record and the checksum reject the journal too.
  return at == body;
}

}  // namespace plyrsim
