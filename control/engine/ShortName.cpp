/*
 * Turns a long file name into an 8.3 name by splitting it at its last dot and shortening the part
 * before it. A base of up to eight bytes can stay whole, while a longer one is cut and numbered
 * until the caller's callback reports no such name. The prefix shrinks as the number grows, so
 * that a numbered base comes to eight bytes.
 */
#include "ShortName.h"

#include <algorithm>

#include "FileNames.h"
#include "TrimBlanks.h"
#include "platform/CodePageBytes.h"

namespace plyrlink {

namespace {
constexpr size_t kBaseLength = 8;
constexpr size_t kExtensionLength = 4;  // '.' and three characters
constexpr int kPrefixLength = 6;        // before "~k" with a one-digit k
constexpr int kLastNumber = 9999999;    // the prefix is empty from seven digits on

char shortNameByte(char c) { return c == ' ' || c == '.' ? '_' : c; }

int decimalDigits(int k) {
  int digits = 1;
  for (; k >= 10; k /= 10) ++digits;
  return digits;
}

// At most limit bytes of base; a double-byte character is taken whole, and only when it ends
// inside the limit.
std::string prefixOf(std::string_view base, size_t limit) {
  const CodePageBytes& bytes = playerCodePageBytes();
  std::string prefix;
  for (size_t i = 0; i < base.size() && prefix.size() < limit; ++i) {
    if (bytes.isLeadByte(static_cast<unsigned char>(base[i]))) {
      // A character whose second byte would pass the limit is left out, so the prefix ends one
      // byte short and the caller can tell by its size.
      if (i + 1 >= limit || i + 1 >= base.size()) break;
      prefix += base[i];
      prefix += base[++i];
    } else {
      prefix += shortNameByte(base[i]);
    }
  }
  return prefix;
}
}  // namespace

std::string MakeShortName(std::string_view name, const ShortNameListed& listed) {
  std::string text(name);
  TrimBlanks(text);
  UpperCaseSingleBytes(text);
  const size_t dot = text.rfind('.');
  const size_t d = dot == std::string::npos ? text.size() : dot;
  const std::string extension = text.substr(d, kExtensionLength);
  const std::string_view base = std::string_view(text).substr(0, d);

  if (d < kBaseLength || (d == kBaseLength && !listed(text))) {
    std::string shortName(base);
    std::transform(shortName.begin(), shortName.end(), shortName.begin(), shortNameByte);
    return shortName + extension;
  }

  std::string candidate;
  for (int k = 1; k <= kLastNumber; ++k) {
    // Each further digit costs one prefix byte: "Long Song Name.mp3" gives "LONG_S~1.MP3" for k =
    // 1 and "LONG_~10.MP3" for k = 10.
    const int limit = std::max(0, kPrefixLength - (decimalDigits(k) - 1));
    const std::string prefix = prefixOf(base, static_cast<size_t>(limit));
    const std::string number = std::to_string(k);
    candidate =
        prefix + (prefix.size() == static_cast<size_t>(limit) ? "~" : "~0") + number + extension;
    if (!listed(candidate)) break;
  }
  return candidate;
}

}  // namespace plyrlink
