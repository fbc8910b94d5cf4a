#include "SectorEcc.h"

#include <array>
#include <cstddef>

namespace plyrlink {

namespace {

constexpr std::array<uint8_t, 256> makeParityTable() {
  std::array<uint8_t, 256> table{};
  for (int v = 0; v < 256; ++v) {
    int bits = 0;
    for (int b = 0; b < 8; ++b) bits ^= (v >> b) & 1;
    table[static_cast<std::size_t>(v)] = static_cast<uint8_t>(bits);
  }
  return table;
}

constexpr std::array<uint8_t, 256> kParity = makeParityTable();

uint8_t parityOf(uint8_t value, uint8_t mask) { return kParity[value & mask]; }

}  // namespace

// A byte with odd parity flips every line parity whose index bit matches its own, so the line
// parities follow from the XOR of the indices of those bytes; the column parities follow from
// the XOR of all bytes.
void SectorEcc(const uint8_t* data, uint8_t* out) {
  uint8_t columns = 0;
  uint8_t oddIndices = 0;
  uint8_t total = 0;
  for (int i = 0; i < 256; ++i) {
    const uint8_t byte = data[i];
    columns ^= byte;
    if (kParity[byte]) {
      oddIndices ^= static_cast<uint8_t>(i);
      total ^= 1;
    }
  }
  uint16_t lines = 0;  // LP0 in bit 0 … LP15 in bit 15
  for (int k = 0; k < 8; ++k) {
    const uint8_t set = (oddIndices >> k) & 1;
    lines |= static_cast<uint16_t>((total ^ set) << (2 * k));
    lines |= static_cast<uint16_t>(set << (2 * k + 1));
  }
  const uint8_t cp = static_cast<uint8_t>(
      parityOf(columns, 0x55) | parityOf(columns, 0xAA) << 1 | parityOf(columns, 0x33) << 2 |
      parityOf(columns, 0xCC) << 3 | parityOf(columns, 0x0F) << 4 | parityOf(columns, 0xF0) << 5);
  out[0] = static_cast<uint8_t>(~lines);
  out[1] = static_cast<uint8_t>(~(lines >> 8));
  out[2] = static_cast<uint8_t>(~(cp << 2));
}

}  // namespace plyrlink
