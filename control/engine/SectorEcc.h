#pragma once
// The SmartMedia ECC: a Hamming code of 22 parity bits over 256 bytes, stored inverted in three
// bytes (line parities in the first two, column parities in the top six bits of the third).

#include <cstdint>

namespace plyrlink {

void SectorEcc(const uint8_t* data, uint8_t* out);

}  // namespace plyrlink
