#include "platform/CodePageBytes.h"

#include <iconv.h>
#include <locale.h>
#include <strings.h>

#include <cerrno>
#include <cwctype>
#include <map>
#include <memory>
#include <mutex>
#include <utility>

#include "platform/CodePage.h"

namespace plyrlink {

namespace {

struct LeadRange {
  uint8_t first, last;
};

struct DoubleByteCodePage {
  const char* name;
  LeadRange ranges[2];
};

// The lead bytes of the double-byte code pages as the system defines them. iconv rejects some of
// them on their own (the user-defined rows of CP949 and CP950), so it is not asked for these.
constexpr DoubleByteCodePage kDoubleByteCodePages[] = {
    {"CP932", {{0x81, 0x9F}, {0xE0, 0xFC}}},
    {"CP936", {{0x81, 0xFE}, {0x81, 0xFE}}},
    {"CP949", {{0x81, 0xFE}, {0x81, 0xFE}}},
    {"CP950", {{0x81, 0xFE}, {0x81, 0xFE}}},
};

const DoubleByteCodePage* knownDoubleByte(const std::string& codePage) {
  for (const DoubleByteCodePage& page : kDoubleByteCodePages) {
    if (::strcasecmp(page.name, codePage.c_str()) == 0) return &page;
  }
  return nullptr;
}

// For other code pages: a byte that iconv finds cut short on its own begins a longer character.
std::array<bool, 256> leadBytesFromIconv(const std::string& codePage) {
  std::array<bool, 256> lead{};
  const iconv_t cd = iconv_open("UTF-16LE", codePage.c_str());
  if (cd == reinterpret_cast<iconv_t>(-1)) return lead;
  for (int byte = 0x80; byte <= 0xFF; ++byte) {
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
    char in = static_cast<char>(byte);
    char out[8];
    char* inPtr = &in;
    char* outPtr = out;
    std::size_t inLeft = 1, outLeft = sizeof out;
    const bool failed = iconv(cd, &inPtr, &inLeft, &outPtr, &outLeft) == static_cast<size_t>(-1);
    lead[static_cast<size_t>(byte)] = failed && errno == EINVAL;
  }
  iconv_close(cd);
  return lead;
}

// Unicode's simple upper-case mapping, whatever the user's locale.
char16_t upperCase(char16_t c) {
  static const locale_t unicode = newlocale(LC_CTYPE_MASK, "C.UTF-8", locale_t{});
  if (!unicode) return c >= u'a' && c <= u'z' ? static_cast<char16_t>(c - u'a' + u'A') : c;
  const wint_t upper = towupper_l(static_cast<wint_t>(c), unicode);
  return upper <= 0xFFFF ? static_cast<char16_t>(upper) : c;
}

}  // namespace

CodePageBytes::CodePageBytes(const std::string& codePage) {
  if (const DoubleByteCodePage* page = knownDoubleByte(codePage)) {
    for (const LeadRange& range : page->ranges)
      for (int byte = range.first; byte <= range.last; ++byte)
        lead_[static_cast<size_t>(byte)] = true;
  } else {
    lead_ = leadBytesFromIconv(codePage);
  }
  for (int byte = 0; byte < 256; ++byte) {
    upper_[static_cast<size_t>(byte)] = static_cast<uint8_t>(byte);
    if (byte >= 'a' && byte <= 'z') upper_[static_cast<size_t>(byte)] = byte - 'a' + 'A';
    if (byte < 0x80 || lead_[static_cast<size_t>(byte)]) continue;
    // A character the code page does not define converts to '?', which has no capital.
    const std::u16string text = toUtf16(std::string(1, static_cast<char>(byte)), codePage);
    if (text.size() != 1) continue;
    const char16_t upper = upperCase(text[0]);
    if (upper == text[0]) continue;
    const std::string back = fromUtf16(std::u16string(1, upper), codePage);
    if (back.size() == 1 && back[0] != '?' && !lead_[static_cast<unsigned char>(back[0])])
      upper_[static_cast<size_t>(byte)] = static_cast<uint8_t>(back[0]);
  }
}

const CodePageBytes& codePageBytes(const std::string& codePage) {
  static std::mutex mutex;
  static std::map<std::string, std::unique_ptr<CodePageBytes>> made;
  const std::lock_guard<std::mutex> lock(mutex);
  std::unique_ptr<CodePageBytes>& rules = made[codePage];
  if (!rules) rules = std::make_unique<CodePageBytes>(codePage);
  return *rules;
}

const CodePageBytes& playerCodePageBytes() { return codePageBytes(playerCodePage()); }

}  // namespace plyrlink
