// The figures of ls: human sizes as ls -h rounds them, dates that do not exist shown as invalid,
// JSON strings that a parser reads back, and the entry limit of the control's listings.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ListingFormat.h"

namespace {

using plyr::ListedEntry;

TEST(ListingFormatTest, HumanSizesRoundUpAsLsDoes) {
  const std::pair<uint64_t, const char*> cases[] = {
      {0, "0"},          {1023, "1023"},        {1024, "1.0K"},           {1025, "1.1K"},
      {1536, "1.5K"},    {10239, "10K"},        {10240, "10K"},           {10241, "11K"},
      {1048575, "1.0M"}, {1047553, "1.0M"},     {1048576, "1.0M"},        {2411724, "2.3M"},
      {67108864, "64M"}, {4294967295u, "4.0G"}, {1023ull << 40, "1023T"}, {5ull << 50, "5120T"},
  };
  for (const auto& [bytes, shown] : cases) EXPECT_EQ(plyr::humanSize(bytes), shown) << bytes;
}

ListedEntry dated(int year, int month, int day, int hour, int minute, int second) {
  ListedEntry e;
  e.year = year, e.month = month, e.day = day, e.hour = hour, e.minute = minute, e.second = second;
  return e;
}

// Days are checked against the month and the leap-year rule: 29 February exists in 2024 but not in
// 2023, nor in 1900, a century not divisible by 400. The invalid text is padded to 19 characters,
// the width of a real date, so the columns after it stay in line.
TEST(ListingFormatTest, DatesThatDoNotExistAreShownAsInvalid) {
  struct DateCase {
    ListedEntry entry;
    const char* shown;
    const char* iso;
  };
  const DateCase cases[] = {
      {dated(2003, 5, 17, 13, 45, 30), "2003-05-17 13:45:30", "2003-05-17T13:45:30"},
      {dated(2024, 2, 29, 0, 0, 0), "2024-02-29 00:00:00", "2024-02-29T00:00:00"},
      {dated(2031, 13, 31, 28, 44, 32), "invalid date       ", ""},
      {dated(2023, 2, 29, 12, 0, 0), "invalid date       ", ""},
      {dated(1900, 2, 29, 12, 0, 0), "invalid date       ", ""},
      {dated(1980, 0, 0, 0, 0, 0), "invalid date       ", ""},
      {dated(2010, 4, 31, 1, 2, 3), "invalid date       ", ""},
      {dated(2010, 4, 30, 24, 0, 0), "invalid date       ", ""},
      {dated(2010, 4, 30, 23, 60, 0), "invalid date       ", ""},
      {dated(2010, 4, 30, 23, 59, 62), "invalid date       ", ""},
  };
  for (const DateCase& c : cases) {
    EXPECT_EQ(plyr::shownDate(c.entry), c.shown) << c.shown;
    EXPECT_EQ(plyr::isoDate(c.entry), c.iso) << c.shown;
    // An empty iso text marks the rows that are not dates, so validity needs no column of its own.
    EXPECT_EQ(plyr::validDate(c.entry), *c.iso != '\0') << c.shown;
  }
}

// Valid UTF-8 passes through unchanged, while the lone byte E9, which is not UTF-8, becomes the
// replacement character. 7F is escaped too, although JSON would allow it as it is.
TEST(ListingFormatTest, JsonStringsEscapeWhatJsonRequires) {
  const std::pair<std::string, std::string> cases[] = {
      {"SONG.MP3", "\"SONG.MP3\""},
      {"say \"hi\" \\ bye", "\"say \\\"hi\\\" \\\\ bye\""},
      {"\x1B]0;t\x07\n\t\r", "\"\\u001b]0;t\\u0007\\n\\t\\r\""},
      {"Caf\xC3\xA9 \xEC\x95\x88", "\"Caf\xC3\xA9 \xEC\x95\x88\""},
      {"caf\xE9", "\"caf\\ufffd\""},
      {"\x7F", "\"\\u007f\""},
      {"", "\"\""},
  };
  for (const auto& [text, json] : cases) EXPECT_EQ(plyr::jsonString(text), json) << json;
}

ListedEntry named(const std::string& shortName, const std::string& longName) {
  ListedEntry e;
  e.shortName = shortName;
  e.longName = longName;
  return e;
}

TEST(ListingFormatTest, LongNamesTakeMoreOfTheListing) {
  // 13 characters a long-name entry; a name the same as its 8.3 form has none.
  const std::vector<ListedEntry> entries = {
      named("A.MP3", "A.MP3"),                       // 1
      named("B.MP3", ""),                            // 1
      named("MY_SONG.MP3", "my song.mp3"),           // 1 + 1
      named("ABCDEF~1.MP3", "abcdefghijklmn.mp3"),   // 1 + 2
      named("X~1.MP3", "\xEC\x95\x88\xEB\x85\x95"),  // 1 + 1: two Hangul syllables
  };
  // The rows add up to 1 + 1 + 2 + 3 + 2 = 9; the flag adds two more. "my song.mp3" has 11
  // characters and needs one extra entry, "abcdefghijklmn.mp3" has 18 and needs two.
  EXPECT_EQ(plyr::directoryEntriesUsed(entries, false), 9);
  EXPECT_EQ(plyr::directoryEntriesUsed(entries, true), 11);
  EXPECT_EQ(plyr::kListingEntryLimit, 2047);
  EXPECT_TRUE(plyr::mayBeCut(2047));
  // The warning starts ten entries below the limit: 2037 may be cut, 2036 may not.
  EXPECT_TRUE(plyr::mayBeCut(2037));
  EXPECT_FALSE(plyr::mayBeCut(2036));
  EXPECT_FALSE(plyr::mayBeCut(12));
}

}  // namespace
