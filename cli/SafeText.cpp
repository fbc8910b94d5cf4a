/*
 * Makes text printable by walking it one UTF-8 sequence at a time. terminalSafe asks utf8Sequence
 * for the length at each position: 0 means a stray byte, which is escaped alone, and otherwise the
 * code point decides whether the sequence is copied or escaped.
 */
#include "SafeText.h"

#include <cstdint>
#include <cstdio>

namespace plyr {

namespace {
// The length of the valid UTF-8 sequence at text[i] and its code point, or 0 when the bytes
// there are not one (overlong forms, surrogates and values past U+10FFFF included).
size_t utf8Sequence(const std::string& text, size_t i, uint32_t& codePoint) {
  const auto byte = [&](size_t k) { return static_cast<unsigned char>(text[k]); };
  const unsigned char lead = byte(i);
  size_t length = 0;
  // The smallest code point that needs this length; a lower result is an overlong form.
  uint32_t min = 0;
  if (lead < 0x80) {
    codePoint = lead;
    return 1;
  }
  if ((lead & 0xE0) == 0xC0) {
    length = 2, min = 0x80, codePoint = lead & 0x1F;
  } else if ((lead & 0xF0) == 0xE0) {
    length = 3, min = 0x800, codePoint = lead & 0x0F;
  } else if ((lead & 0xF8) == 0xF0) {
    length = 4, min = 0x10000, codePoint = lead & 0x07;
  } else {
    return 0;
  }
  // Checked before the continuation bytes are read, so a sequence cut off by the end of the text
  // counts as invalid.
  if (i + length > text.size()) return 0;
  for (size_t k = 1; k < length; ++k) {
    if ((byte(i + k) & 0xC0) != 0x80) return 0;
    // Each continuation byte adds six bits: C3 A9 starts as 3, then 3 * 64 + 41 gives 233, U+00E9.
    codePoint = (codePoint << 6) | (byte(i + k) & 0x3F);
  }
  if (codePoint < min || codePoint > 0x10FFFF || (codePoint >= 0xD800 && codePoint <= 0xDFFF))
    return 0;
  return length;
}

void appendOctal(std::string& out, unsigned char byte) {
  // Room for the backslash, three digits (at most 377) and the terminating null.
  char escape[5];
  std::snprintf(escape, sizeof escape, "\\%03o", byte);
  out += escape;
}

const char* namedEscape(unsigned char c) {
  switch (c) {
    case '\a':
      return "\\a";
    case '\b':
      return "\\b";
    case '\t':
      return "\\t";
    case '\n':
      return "\\n";
    case '\v':
      return "\\v";
    case '\f':
      return "\\f";
    case '\r':
      return "\\r";
    default:
      return nullptr;
  }
}
}  // namespace

std::string terminalSafe(const std::string& utf8) {
  std::string out;
  out.reserve(utf8.size());
  size_t i = 0;
  while (i < utf8.size()) {
    uint32_t codePoint = 0;
    const size_t length = utf8Sequence(utf8, i, codePoint);
    if (length == 0) {
      appendOctal(out, static_cast<unsigned char>(utf8[i]));
      // Only one byte is skipped, so a valid sequence right after a stray byte is still
      // recognized.
      ++i;
      continue;
    }
    const bool control = codePoint < 0x20 || (codePoint >= 0x7F && codePoint < 0xA0);
    if (!control) {
      out.append(utf8, i, length);
    } else if (const char* named = namedEscape(static_cast<unsigned char>(codePoint))) {
      out += named;
    } else {
      // Escapes the encoded bytes, not the code point: U+0085 is C2 85 and becomes \302\205.
      for (size_t k = 0; k < length; ++k) appendOctal(out, static_cast<unsigned char>(utf8[i + k]));
    }
    i += length;
  }
  return out;
}

}  // namespace plyr
