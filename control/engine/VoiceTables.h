#pragma once
// The voice coder's two tables that the QX-L players keep in their internal memory.

#include <array>
#include <cstddef>
#include <cstdint>

namespace plyrlink {

constexpr std::size_t kEncodingTableBytes = 8128;
constexpr std::size_t kDecodingTableBytes = 8460;

const std::array<uint8_t, kEncodingTableBytes>& encodingTable();
const std::array<uint8_t, kDecodingTableBytes>& decodingTable();

}  // namespace plyrlink
