#pragma once
// What each byte value means in an 8-bit code page: whether it begins a double-byte character,
// and the upper-case form of a single-byte character. Only the double-byte code pages have lead
// bytes; in the single-byte ones every byte is a character of its own, and accented letters have
// capitals there too (0xE9 'é' gives 0xC9 'É' in CP1252).

#include <array>
#include <cstdint>
#include <string>

namespace plyrlink {

class CodePageBytes {
 public:
  // The rules of a code page as iconv names it; one iconv does not know has no lead bytes and
  // upper-cases ASCII letters only.
  explicit CodePageBytes(const std::string& codePage);

  bool isLeadByte(unsigned char byte) const { return lead_[byte]; }
  // The capital of a single-byte character when the code page has it as one byte, else byte.
  char upper(unsigned char byte) const { return static_cast<char>(upper_[byte]); }

 private:
  std::array<bool, 256> lead_{};
  std::array<uint8_t, 256> upper_{};
};

// The rules of a code page, made once per process and kept for its life.
const CodePageBytes& codePageBytes(const std::string& codePage);

// The rules of the player code page (playerCodePage()).
const CodePageBytes& playerCodePageBytes();

}  // namespace plyrlink
