#pragma once
// The user's locale as the message language and the default code page see it.

#include <string>
#include <string_view>

namespace plyrlink {

// The first non-empty value of LC_ALL, LC_MESSAGES and LANG; empty when none is set.
std::string messageLocale();

// The same choice over given values (nullptr counts as unset).
std::string messageLocale(const char* lcAll, const char* lcMessages, const char* lang);

// True for a locale whose language is "ko" (ko, ko_KR, ko.UTF-8, ko_KR.UTF-8, ko_KR@euro ...);
// not for other languages whose code begins so, such as kok (Konkani).
bool isKoreanLocale(std::string_view locale);

}  // namespace plyrlink
