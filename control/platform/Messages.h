#pragma once
// The control's string table: every message id with its English and Korean text (UTF-8).

#include <cstddef>
#include <span>
#include <string>
#include <string_view>

namespace plyrlink {

enum class Language { English, Korean };

struct MessageEntry {
  int id;
  std::string_view english;
  std::string_view korean;
};

inline constexpr int kFirstMessageId = 1001;
inline constexpr int kLastMessageId = 1195;
// A loaded text fits a buffer of 1024 characters including its terminating zero.
inline constexpr std::size_t kMaxMessageBytes = 1023;

// The whole table, sorted by id.
std::span<const MessageEntry> messageTable();

// Korean when the language of the locale (LC_ALL, LC_MESSAGES, LANG: the first one set) is "ko".
Language languageFromLocale();

// The text of a message in a language; empty for an unknown id. Cut to kMaxMessageBytes.
std::string messageText(int id, Language language);

// The text in the language of the user's locale, which is read once per process.
std::string messageText(int id);

// At most maxBytes of a UTF-8 text, never ending inside a multi-byte sequence.
std::string_view cutUtf8(std::string_view text, std::size_t maxBytes);

}  // namespace plyrlink
