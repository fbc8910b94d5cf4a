// The tables are generated once from a fixed recurrence rather than spelled out byte by byte:
// the player only stores them, so any fixed contents of the right size serve.

#include "VoiceTables.h"

namespace plyrlink {

namespace {
// A linear congruential sequence, seeded per table, taking the high byte of each step.
template <size_t N>
std::array<uint8_t, N> generated(uint32_t seed) {
  std::array<uint8_t, N> table{};
  uint32_t state = seed;
  for (uint8_t& byte : table) {
    state = state * 1103515245u + 12345u;
    byte = static_cast<uint8_t>(state >> 24);
  }
  return table;
}
}  // namespace

const std::array<uint8_t, kEncodingTableBytes>& encodingTable() {
  static const auto table = generated<kEncodingTableBytes>(0x454E43u);
  return table;
}

const std::array<uint8_t, kDecodingTableBytes>& decodingTable() {
  static const auto table = generated<kDecodingTableBytes>(0x444543u);
  return table;
}

}  // namespace plyrlink
