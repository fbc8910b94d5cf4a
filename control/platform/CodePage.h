#pragma once
// Conversions between the player's 8-bit code page, UTF-16 and UTF-8. Names on the player and in
// frames are bytes of the player code page; long names arrive as UTF-16; the automation boundary
// speaks UTF-8. Bytes that cannot be converted, and characters that the target cannot represent,
// become '?'.

#include <string>
#include <string_view>

namespace plyrlink {

// The player code page (an iconv name): PLYRLINK_CODEPAGE when set, else CP949 for a Korean
// locale and CP1252 otherwise.
std::string playerCodePage();

// The same choice from given values (nullptr or empty = unset).
std::string playerCodePage(const char* setting, const std::string& locale);

std::u16string toUtf16(std::string_view bytes, const std::string& codePage);
std::string fromUtf16(std::u16string_view text, const std::string& codePage);

std::u16string utf8ToUtf16(std::string_view utf8);
std::string utf16ToUtf8(std::u16string_view text);

// Player bytes <-> UTF-8 through the player code page.
std::string toUtf8(std::string_view playerBytes);
std::string fromUtf8(std::string_view utf8);

}  // namespace plyrlink
