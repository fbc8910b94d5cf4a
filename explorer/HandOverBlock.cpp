#include "HandOverBlock.h"

#include <iconv.h>

#include <cerrno>
#include <cstdlib>

namespace explorer {
namespace {

// The language messages are shown in, as the C library picks it.
std::string messageLocale() {
  for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
    const char* value = std::getenv(name);
    if (value != nullptr && value[0] != '\0') return value;
  }
  return {};
}

// The length of the UTF-8 sequence that starts with lead, 1 for a byte that starts none.
std::size_t sequenceLength(unsigned char lead) {
  if (lead >= 0xF0 && lead < 0xF8) return 4;
  if (lead >= 0xE0) return lead < 0xF0 ? 3 : 1;
  if (lead >= 0xC0) return 2;
  return 1;
}

std::string convert(const std::string& text, const std::string& codePage) {
  iconv_t converter = ::iconv_open(codePage.c_str(), "UTF-8");
  if (converter == reinterpret_cast<iconv_t>(-1)) {
    // A code page iconv does not know: ASCII passes, everything else is unknown.
    std::string bytes;
    for (std::size_t i = 0; i < text.size();) {
      const auto lead = static_cast<unsigned char>(text[i]);
      bytes.push_back(lead < 0x80 ? static_cast<char>(lead) : '?');
      i += std::min(sequenceLength(lead), text.size() - i);
    }
    return bytes;
  }
  std::string bytes;
  char* in = const_cast<char*>(text.data());
  std::size_t inLeft = text.size();
  char out[256];
  while (inLeft > 0) {
    char* outPtr = out;
    std::size_t outLeft = sizeof out;
    const std::size_t done = ::iconv(converter, &in, &inLeft, &outPtr, &outLeft);
    bytes.append(out, static_cast<std::size_t>(outPtr - out));
    if (done != static_cast<std::size_t>(-1) || errno == E2BIG) continue;
    // Not convertible or not UTF-8: one '?' for the character, then on.
    bytes.push_back('?');
    const std::size_t skip = std::min(sequenceLength(static_cast<unsigned char>(*in)), inLeft);
    in += skip;
    inLeft -= skip;
  }
  ::iconv_close(converter);
  return bytes;
}

}  // namespace

std::string handOverCodePage() {
  const char* setting = std::getenv("PLYRLINK_CODEPAGE");
  if (setting != nullptr && setting[0] != '\0') return setting;
  const std::string locale = messageLocale();
  return locale.rfind("ko", 0) == 0 &&
                 (locale.size() == 2 || locale[2] == '_' || locale[2] == '.' || locale[2] == '@')
             ? "CP949"
             : "CP1252";
}

std::string handOverBlock(const std::vector<std::string>& arguments, const std::string& codePage) {
  std::string block;
  for (const std::string& argument : arguments) block += convert(argument, codePage) + "\r\n";
  return block;
}

}  // namespace explorer
