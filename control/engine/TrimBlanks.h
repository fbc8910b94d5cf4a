#pragma once

#include <string>

namespace plyrlink {

// Removes leading and trailing blanks (0x20) of a text in place.
inline void TrimBlanks(std::string& text) {
  const size_t first = text.find_first_not_of(' ');
  if (first == std::string::npos) {
    text.clear();
    return;
  }
  text.erase(text.find_last_not_of(' ') + 1);
  text.erase(0, first);
}

}  // namespace plyrlink
