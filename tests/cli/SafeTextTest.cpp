// Player names made safe for a terminal: what could move the cursor, retitle the window or forge a
// line is escaped, everything printable (accents, Hangul) stays as it is.

#include <gtest/gtest.h>

#include <string>

#include "SafeText.h"

namespace {

struct SafeCase {
  std::string name;
  std::string printed;
};

TEST(SafeTextTest, EscapesWhatATerminalWouldObey) {
  const SafeCase cases[] = {
      {"SONG.MP3", "SONG.MP3"},
      {"\\MUSIC\\A.MP3", "\\MUSIC\\A.MP3"},
      {"Caf\xC3\xA9 \xEC\x95\x88\xEB\x85\x95.mp3", "Caf\xC3\xA9 \xEC\x95\x88\xEB\x85\x95.mp3"},
      {"\x1B]0;owned\x07.mp3", "\\033]0;owned\\a.mp3"},
      {"A.MP3\n2031-01-01 FAKE.MP3", "A.MP3\\n2031-01-01 FAKE.MP3"},
      {"\x1B[2J", "\\033[2J"},
      {"tab\there\rcr", "tab\\there\\rcr"},
      {"\b\v\f", "\\b\\v\\f"},
      {std::string("nul\0x", 5), "nul\\000x"},
      {"del\x7F", "del\\177"},
      // C1 controls: CSI as one code point.
      {"\xC2\x9B"
       "2J",
       "\\302\\2332J"},
      // Stray bytes: a CP1252 byte, a cut sequence, an overlong slash, a surrogate.
      {"caf\xE9", "caf\\351"},
      {"\xEC\x95", "\\354\\225"},
      {"\xC0\xAF", "\\300\\257"},
      {"\xED\xA0\x80", "\\355\\240\\200"},
      {"\xF4\x90\x80\x80", "\\364\\220\\200\\200"},
      {"\xF0\x9F\x8E\xB5", "\xF0\x9F\x8E\xB5"},
      {"", ""},
  };
  for (const SafeCase& c : cases) EXPECT_EQ(plyr::terminalSafe(c.name), c.printed) << c.printed;
}

}  // namespace
