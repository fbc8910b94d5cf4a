#pragma once
// Messages with one placeholder ("%s", "%ld") filled in. The texts come from our own table, but
// the value is only ever inserted, never used as a format, so a '%' in a file name is harmless.

#include <string>
#include <string_view>

#include "platform/Messages.h"

namespace plyrlink {

inline std::string messageWith(int messageId, std::string_view placeholder,
                               std::string_view value) {
  std::string text = messageText(messageId);
  const size_t at = text.find(placeholder);
  if (at != std::string::npos) text.replace(at, placeholder.size(), value);
  return text;
}

}  // namespace plyrlink
