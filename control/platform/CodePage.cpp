#include "platform/CodePage.h"

#include <iconv.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <optional>

#include "platform/Locale.h"

namespace plyrlink {

namespace {

constexpr const char* kUtf16 = "UTF-16LE";
constexpr const char* kUtf8 = "UTF-8";

// One iconv descriptor for the length of one conversion.
class Converter {
 public:
  Converter(const char* to, const char* from) : cd_(iconv_open(to, from)) {}
  ~Converter() {
    if (ok()) {
      iconv_close(cd_);
    }
  }
  Converter(const Converter&) = delete;
  Converter& operator=(const Converter&) = delete;

  bool ok() const { return cd_ != reinterpret_cast<iconv_t>(-1); }
  iconv_t get() const { return cd_; }

 private:
  iconv_t cd_;
};

// How many input bytes to skip when the converter rejects the sequence at in.
using SkipRule = std::size_t (*)(const char* in, std::size_t left);

std::size_t skipOneByte(const char*, std::size_t) { return 1; }

// UTF-16LE: one unit, or a whole surrogate pair so that one unrepresentable character gives one
// replacement.
std::size_t skipUtf16Unit(const char* in, std::size_t left) {
  if (left < 2) {
    return left;
  }
  const auto unit = [in](std::size_t at) {
    return static_cast<uint16_t>(static_cast<unsigned char>(in[at]) |
                                 (static_cast<unsigned char>(in[at + 1]) << 8));
  };
  const uint16_t first = unit(0);
  if (first >= 0xD800 && first <= 0xDBFF && left >= 4) {
    const uint16_t second = unit(2);
    if (second >= 0xDC00 && second <= 0xDFFF) {
      return 4;
    }
  }
  return 2;
}

// Runs a whole conversion. Rejected input is skipped by the rule and written as the replacement;
// a sequence cut off at the end becomes one replacement. nullopt when iconv does not know either
// encoding.
std::optional<std::string> convert(std::string_view input, const char* to, const char* from,
                                   SkipRule skip, std::string_view replacement) {
  Converter converter(to, from);
  if (!converter.ok()) {
    return std::nullopt;
  }
  std::string out;
  out.reserve(input.size() * 2);
  char chunk[512];
  // iconv's interface takes a non-const input pointer but does not write through it.
  char* in = const_cast<char*>(input.data());
  std::size_t inLeft = input.size();
  bool flushing = false;
  for (;;) {
    char* outPtr = chunk;
    std::size_t outLeft = sizeof chunk;
    const std::size_t result = flushing
                                   ? iconv(converter.get(), nullptr, nullptr, &outPtr, &outLeft)
                                   : iconv(converter.get(), &in, &inLeft, &outPtr, &outLeft);
    const int error = errno;
    out.append(chunk, static_cast<std::size_t>(outPtr - chunk));
    if (result != static_cast<std::size_t>(-1)) {
      if (flushing) {
        break;
      }
      flushing = true;  // emit any shift sequence that ends the output
      continue;
    }
    if (error == E2BIG) {
      continue;
    }
    if (flushing) {
      break;
    }
    out.append(replacement);
    if (error == EILSEQ && inLeft > 0) {
      const std::size_t n = std::min(skip(in, inLeft), inLeft);
      in += n;
      inLeft -= n;
      continue;
    }
    // EINVAL (incomplete sequence at the end) or anything unexpected: the rest is dropped.
    in += inLeft;
    inLeft = 0;
  }
  return out;
}

std::u16string unitsFromLe(std::string_view bytes) {
  std::u16string text;
  text.reserve(bytes.size() / 2);
  for (std::size_t i = 0; i + 1 < bytes.size(); i += 2) {
    text.push_back(static_cast<char16_t>(static_cast<unsigned char>(bytes[i]) |
                                         (static_cast<unsigned char>(bytes[i + 1]) << 8)));
  }
  return text;
}

std::string unitsToLe(std::u16string_view text) {
  std::string bytes;
  bytes.reserve(text.size() * 2);
  for (const char16_t unit : text) {
    bytes.push_back(static_cast<char>(unit & 0xFF));
    bytes.push_back(static_cast<char>(unit >> 8));
  }
  return bytes;
}

constexpr std::string_view kQuestionUtf16{"?\0", 2};

}  // namespace

std::string playerCodePage(const char* setting, const std::string& locale) {
  if (setting != nullptr && setting[0] != '\0') {
    return setting;
  }
  return isKoreanLocale(locale) ? "CP949" : "CP1252";
}

std::string playerCodePage() {
  return playerCodePage(std::getenv("PLYRLINK_CODEPAGE"), messageLocale());
}

std::u16string toUtf16(std::string_view bytes, const std::string& codePage) {
  if (auto le = convert(bytes, kUtf16, codePage.c_str(), skipOneByte, kQuestionUtf16)) {
    return unitsFromLe(*le);
  }
  // A code page iconv does not know: ASCII passes, everything else is unknown.
  std::u16string text;
  text.reserve(bytes.size());
  for (const char c : bytes) {
    const auto byte = static_cast<unsigned char>(c);
    text.push_back(byte < 0x80 ? static_cast<char16_t>(byte) : u'?');
  }
  return text;
}

std::string fromUtf16(std::u16string_view text, const std::string& codePage) {
  if (auto bytes = convert(unitsToLe(text), codePage.c_str(), kUtf16, skipUtf16Unit, "?")) {
    return *bytes;
  }
  std::string bytes;
  bytes.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char16_t unit = text[i];
    bytes.push_back(unit < 0x80 ? static_cast<char>(unit) : '?');
    if (unit >= 0xD800 && unit <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 &&
        text[i + 1] <= 0xDFFF) {
      ++i;
    }
  }
  return bytes;
}

std::u16string utf8ToUtf16(std::string_view utf8) { return toUtf16(utf8, kUtf8); }

std::string utf16ToUtf8(std::u16string_view text) { return fromUtf16(text, kUtf8); }

std::string toUtf8(std::string_view playerBytes) {
  return utf16ToUtf8(toUtf16(playerBytes, playerCodePage()));
}

std::string fromUtf8(std::string_view utf8) {
  return fromUtf16(utf8ToUtf16(utf8), playerCodePage());
}

}  // namespace plyrlink
