#include "PlayerPattern.h"

namespace plyr {

namespace {
// The code points of UTF-8 text; a byte that starts no valid sequence stands for itself.
std::u32string codePoints(const std::string& utf8) {
  std::u32string out;
  for (size_t i = 0; i < utf8.size();) {
    const auto lead = static_cast<unsigned char>(utf8[i]);
    const size_t length = lead < 0x80 ? 1 : lead >> 5 == 6 ? 2 : lead >> 4 == 14 ? 3 : 4;
    char32_t c = length == 1   ? lead
                 : length == 2 ? lead & 0x1F
                 : length == 3 ? lead & 0x0F
                               : lead & 0x07;
    bool valid = lead < 0x80 || (lead >= 0xC2 && lead <= 0xF4 && i + length <= utf8.size());
    for (size_t k = 1; valid && k < length; ++k) {
      const auto next = static_cast<unsigned char>(utf8[i + k]);
      valid = (next & 0xC0) == 0x80;
      c = (c << 6) | (next & 0x3F);
    }
    out.push_back(valid ? c : lead);
    i += valid ? length : 1;
  }
  return out;
}

char32_t folded(char32_t c) {
  if (c >= U'a' && c <= U'z') return c - 0x20;
  if (c >= 0xE0 && c <= 0xFE && c != 0xF7) return c - 0x20;  // à..þ but ÷
  if (c == 0xFF) return 0x178;                               // ÿ -> Ÿ
  if (c == 0x161 || c == 0x153 || c == 0x17E) return c - 1;  // š œ ž
  return c;
}
}  // namespace

bool hasWildcard(const std::string& name) { return name.find_first_of("*?") != std::string::npos; }

bool matchesPattern(const std::string& pattern, const std::string& name) {
  const std::u32string p = codePoints(pattern), n = codePoints(name);
  // The classic backtracking match: on a mismatch, the last '*' takes one more character.
  size_t i = 0, j = 0, star = std::u32string::npos, resume = 0;
  while (j < n.size()) {
    if (i < p.size() && (p[i] == U'?' || folded(p[i]) == folded(n[j]))) {
      ++i;
      ++j;
    } else if (i < p.size() && p[i] == U'*') {
      star = i++;
      resume = j;
    } else if (star != std::u32string::npos) {
      i = star + 1;
      j = ++resume;
    } else {
      return false;
    }
  }
  while (i < p.size() && p[i] == U'*') ++i;
  return i == p.size();
}

}  // namespace plyr
