#include "platform/Locale.h"

#include <cstdlib>

namespace plyrlink {

std::string messageLocale(const char* lcAll, const char* lcMessages, const char* lang) {
  for (const char* value : {lcAll, lcMessages, lang}) {
    if (value != nullptr && value[0] != '\0') {
      return value;
    }
  }
  return {};
}

std::string messageLocale() {
  return messageLocale(std::getenv("LC_ALL"), std::getenv("LC_MESSAGES"), std::getenv("LANG"));
}

bool isKoreanLocale(std::string_view locale) {
  // The language is what comes before the territory, the code set and the modifier.
  return locale.substr(0, locale.find_first_of("_.@")) == "ko";
}

}  // namespace plyrlink
