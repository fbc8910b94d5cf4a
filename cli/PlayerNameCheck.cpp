#include "PlayerNameCheck.h"

#include <cstdio>
#include <cstring>

namespace plyr {

namespace {
constexpr const char* kForbidden = "\\/:*?\"<>|";
}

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
  return {};
}

}  // namespace plyr
