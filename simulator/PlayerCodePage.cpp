/*
 * Converts names between an 8-bit code page and UTF-16, and compares UTF-16 texts without regard
 * to case. The constructor settles on a code page name that iconv can open, and encoding and
 * decoding each open their own descriptor from it, so no conversion state outlives a call. Case
 * folding works unit by unit through the C library and does not involve the code page.
 */
#include "PlayerCodePage.h"

#include <iconv.h>
#include <locale.h>

#include <algorithm>
#include <cwctype>
#include <utility>

namespace plyrsim {

namespace {

// One iconv descriptor for the length of one conversion.
class Iconv {
 public:
  Iconv(const char* to, const char* from) : cd_(iconv_open(to, from)) {}
  ~Iconv() {
    if (ok()) iconv_close(cd_);
  }
  // A copy would close the same descriptor a second time.
  Iconv(const Iconv&) = delete;
  Iconv& operator=(const Iconv&) = delete;
  bool ok() const { return cd_ != reinterpret_cast<iconv_t>(-1); }
  // All of in converted, or nothing when iconv stops anywhere.
  std::optional<std::string> run(std::string_view in) {
    iconv(cd_, nullptr, nullptr, nullptr, nullptr);  // a failed run leaves no state behind
    // One input byte gets 12 bytes of room; if the room ran out, iconv would fail and the whole
    // run would yield nothing.
    std::string out(in.size() * 4 + 8, '\0');
    char* inPtr = const_cast<char*>(in.data());  // iconv does not write through it
    char* outPtr = out.data();
    size_t inLeft = in.size();
    size_t outLeft = out.size();
    if (iconv(cd_, &inPtr, &inLeft, &outPtr, &outLeft) == static_cast<size_t>(-1)) return {};
    // A call without input writes out what a stateful encoding still owes, such as its closing
    // shift sequence.
    if (iconv(cd_, nullptr, nullptr, &outPtr, &outLeft) == static_cast<size_t>(-1)) return {};
    out.resize(out.size() - outLeft);
    return out;
  }

 private:
  iconv_t cd_;
};

std::u16string fromUtf16Le(const std::string& bytes) {
  std::u16string text;
  // The low byte comes first, so 41 00 gives U+0041; an odd last byte is ignored.
  for (size_t i = 0; i + 1 < bytes.size(); i += 2) {
    text.push_back(static_cast<char16_t>(static_cast<uint8_t>(bytes[i]) |
                                         static_cast<uint8_t>(bytes[i + 1]) << 8));
  }
  return text;
}

}  // namespace

PlayerCodePage::PlayerCodePage(std::string name) : name_(std::move(name)) {
  if (!Iconv("UTF-16LE", name_.c_str()).ok()) name_ = "ISO-8859-1";
}

std::optional<std::string> PlayerCodePage::encode(char16_t unit) const {
  Iconv to(name_.c_str(), "UTF-16LE");
  const char le[2] = {static_cast<char>(unit & 0xFF), static_cast<char>(unit >> 8)};
  if (!to.ok()) return {};
  std::optional<std::string> bytes = to.run(std::string_view(le, 2));
  // An empty result counts as no character, so a returned value has at least one byte.
  if (bytes && bytes->empty()) return {};
  return bytes;
}

std::u16string PlayerCodePage::decode(std::string_view bytes) const {
  Iconv from("UTF-16LE", name_.c_str());
  std::u16string text;
  size_t i = 0;
  while (from.ok() && i < bytes.size()) {
    // One or two bytes make a character in the code pages players use.
    std::optional<std::string> one;
    size_t used = 1;
    // The single byte goes first and the pair only if iconv refuses it: in CP949, B0 alone is
    // incomplete and fails, then B0 A1 gives U+AC00.
    for (; used <= 2 && i + used <= bytes.size(); ++used) {
      one = from.run(bytes.substr(i, used));
      if (one) break;
    }
    if (one && !one->empty()) {
      text += fromUtf16Le(*one);
      i += used;
    } else {
      // Only one byte is given up, so a valid character starting at the next byte is still found.
      text.push_back(u'\uFFFD');
      ++i;
    }
  }
  return text;
}

char16_t unicodeUpper(char16_t unit) {
  // Created on the first call and kept for the life of the process; without it only a to z are
  // folded.
  static const locale_t unicode = newlocale(LC_CTYPE_MASK, "C.UTF-8", locale_t{});
  if (!unicode) return unit >= u'a' && unit <= u'z' ? static_cast<char16_t>(unit - 32) : unit;
  const wint_t upper = towupper_l(static_cast<wint_t>(unit), unicode);
  return upper <= 0xFFFF ? static_cast<char16_t>(upper) : unit;
}

bool sameTextIgnoringCase(std::u16string_view a, std::u16string_view b) {
  // The sizes must match first, since std::equal reads as many units of b as a has.
  return a.size() == b.size() &&
         std::equal(a.begin(), a.end(), b.begin(),
                    [](char16_t x, char16_t y) { return unicodeUpper(x) == unicodeUpper(y); });
}

}  // namespace plyrsim
