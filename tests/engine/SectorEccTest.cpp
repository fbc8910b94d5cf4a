/*
 * Checks SectorEcc, which turns 256 bytes into three code bytes, in three ways. Fixed sectors pin
 * the byte and bit layout, a slow bit-by-bit calculation is compared with it over 2000 generated
 * sectors, and flipping every bit of one sector in turn shows how much of the code must change.
 * The random generator has a fixed seed, so a failing round comes back when the test is repeated.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>

#include "engine/SectorEcc.h"

using namespace plyrlink;

namespace {

// The code written out bit by bit, as the parity definitions read.
void referenceEcc(const uint8_t* data, uint8_t* out) {
  // lp holds eight pairs, one for each bit of the byte index: bit k of i picks lp[2k] or lp[2k +
  // 1]. For the value 0x01 at index 0 each even entry becomes 1, and the inversion below makes
  // both line bytes 0xAA.
  int lp[16] = {};
  int cp[6] = {};
  for (int i = 0; i < 256; ++i) {
    for (int b = 0; b < 8; ++b) {
      const int bit = (data[i] >> b) & 1;
      for (int k = 0; k < 8; ++k) lp[2 * k + ((i >> k) & 1)] ^= bit;
      cp[0] ^= (b % 2 == 0) ? bit : 0;
      cp[1] ^= (b % 2 == 1) ? bit : 0;
      cp[2] ^= (b == 0 || b == 1 || b == 4 || b == 5) ? bit : 0;
      cp[3] ^= (b == 2 || b == 3 || b == 6 || b == 7) ? bit : 0;
      cp[4] ^= (b < 4) ? bit : 0;
      cp[5] ^= (b >= 4) ? bit : 0;
    }
  }
  out[0] = out[1] = 0;
  for (int k = 0; k < 8; ++k) {
    out[0] |= static_cast<uint8_t>(!lp[k] << k);
    out[1] |= static_cast<uint8_t>(!lp[k + 8] << k);
  }
  out[2] = 0x03;
  for (int k = 0; k < 6; ++k) out[2] |= static_cast<uint8_t>(!cp[k] << (k + 2));
}

TEST(SectorEcc, KnownSectors) {
  struct Case {
    int index;
    uint8_t value;
    uint8_t ecc[3];
  } cases[] = {
      {0, 0x00, {0xFF, 0xFF, 0xFF}},
      {0, 0x01, {0xAA, 0xAA, 0xAB}},
      {0, 0x80, {0xAA, 0xAA, 0x57}},
  };
  for (const Case& c : cases) {
    uint8_t data[256] = {};
    data[c.index] = c.value;
    uint8_t ecc[3];
    SectorEcc(data, ecc);
    EXPECT_EQ(ecc[0], c.ecc[0]);
    EXPECT_EQ(ecc[1], c.ecc[1]);
    EXPECT_EQ(ecc[2], c.ecc[2]);
  }
}

TEST(SectorEcc, AgreesWithTheBitByBitCode) {
  std::mt19937 random(12345);
  uint8_t data[256];
  for (int round = 0; round < 2000; ++round) {
    const int kind = round % 4;
    for (uint8_t& b : data) {
      b = kind == 0 ? static_cast<uint8_t>(random()) : 0;
    }
    // Kinds 1 and 2 keep this single set bit in a zero sector; kind 3 overwrites it with 0xFF
    // throughout.
    if (kind != 0) data[random() % 256] = static_cast<uint8_t>(1u << (random() % 8));
    if (kind == 3) std::fill(data, data + 256, static_cast<uint8_t>(0xFF));
    uint8_t fast[3], slow[3];
    SectorEcc(data, fast);
    referenceEcc(data, slow);
    ASSERT_EQ(0, std::memcmp(fast, slow, 3)) << "round " << round;
  }
}

TEST(SectorEcc, EverySingleBitErrorChangesTheCode) {
  uint8_t data[256];
  for (int i = 0; i < 256; ++i) data[i] = static_cast<uint8_t>(i * 7 + 3);
  uint8_t good[3];
  SectorEcc(data, good);
  for (int i = 0; i < 256; ++i) {
    for (int b = 0; b < 8; ++b) {
      data[i] ^= static_cast<uint8_t>(1 << b);
      uint8_t bad[3];
      SectorEcc(data, bad);
      // A single flipped bit flips exactly one parity of each of the 11 pairs.
      int flipped = 0;
      for (int k = 0; k < 3; ++k) flipped += __builtin_popcount(good[k] ^ bad[k]);
      EXPECT_EQ(flipped, 11);
      data[i] ^= static_cast<uint8_t>(1 << b);
    }
  }
}

}  // namespace
