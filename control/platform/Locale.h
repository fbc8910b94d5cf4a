#pragma once
// The user's locale as the message language and the default code page see it.

#include <string>
#include <string_view>

namespace plyrlink {

// The first non-empty value of LC_ALL, LC_MESSAGES and LANG; empty when none is set.
std::string messageLocale();

// The same choice over given values (nullptr counts as unset).
std::string messageLocale(const char* lcAll, const char* lcMessages, const char* lang);

// True for a locale name that begins with "ko" (ko, ko_KR, ko_KR.UTF-8 ...).
bool isKoreanLocale(std::string_view locale);

}  // namespace plyrlink
