#include "PlayerNameCheck.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "platform/CodePage.h"

namespace plyr {

namespace {
constexpr const char* kForbidden = "\\/:*?\"<>|";

// The length of the UTF-8 sequence that starts with lead (1 for a stray byte).
size_t sequenceLength(unsigned char lead) {
  if (lead >= 0xF0) return 4;
  if (lead >= 0xE0) return 3;
  if (lead >= 0xC0) return 2;
  return 1;
}

// Empty when every character of the name has a place in the player's code page; otherwise the
// first one that has none, and the code page.
std::string codePageProblem(const std::string& name) {
  if (plyrlink::toUtf8(plyrlink::fromUtf8(name)) == name) return {};
  for (size_t i = 0; i < name.size();) {
    const size_t length =
        std::min(sequenceLength(static_cast<unsigned char>(name[i])), name.size() - i);
    const std::string character = name.substr(i, length);
    if (plyrlink::toUtf8(plyrlink::fromUtf8(character)) != character)
      return "the character '" + character + "' has no place in the player's code page " +
             plyrlink::playerCodePage() + " (PLYRLINK_CODEPAGE chooses another)";
    i += length;
  }
  return "the name holds characters the player's code page " + plyrlink::playerCodePage() +
         " cannot store";
}
}  // namespace

std::string playerNameProblem(const std::string& name) {
  if (name.empty()) return "the name is empty";
  if (name.find_first_not_of(". ") == std::string::npos)
    return "the name \"" + name + "\" has only dots and blanks";
  for (unsigned char c : name) {
    char text[96];
    if (c < 0x20 || c == 0x7F) {
      std::snprintf(text, sizeof text, "the name holds the control character 0x%02X", c);
      return text;
    }
    if (std::strchr(kForbidden, c) != nullptr) {
      std::snprintf(text, sizeof text, "the name holds '%c', which the player cannot store", c);
      return text;
    }
  }
  return codePageProblem(name);
}

}  // namespace plyr
