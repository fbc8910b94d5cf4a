#pragma once
// The player's 8-bit code page: the one its firmware reads the names in frames with (paths to
// change into, names to find) and writes them back in. Hosts are set to the same one.

#include <optional>
#include <string>
#include <string_view>

namespace plyrsim {

class PlayerCodePage {
 public:
  // A code page as iconv names it ("CP1252", "CP949"); one iconv does not know reads as Latin-1.
  explicit PlayerCodePage(std::string name);

  // The bytes of one UTF-16 unit, nothing when the code page has no character for it.
  std::optional<std::string> encode(char16_t unit) const;
  // Bytes to UTF-16; a byte sequence the code page does not define becomes U+FFFD.
  std::u16string decode(std::string_view bytes) const;

 private:
  std::string name_;
};

// Unicode's simple capital of a UTF-16 unit, the unit itself when it has none.
char16_t unicodeUpper(char16_t unit);
// True when a and b are the same text but for the case of their letters.
bool sameTextIgnoringCase(std::u16string_view a, std::u16string_view b);

}  // namespace plyrsim
