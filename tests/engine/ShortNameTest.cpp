// The 8.3 names under which files are announced.

#include <gtest/gtest.h>

#include <set>
#include <string>

#include "engine/ShortName.h"
#include "platform/EnvGuard.h"

using namespace plyrlink;

namespace {

struct ShortNameCase {
  std::string name;
  std::set<std::string> listed;
  std::string expected;
  const char* codePage = "CP949";
};

class ShortNames : public ::testing::TestWithParam<ShortNameCase> {};

TEST_P(ShortNames, FollowTheEightThreeRules) {
  const ShortNameCase& c = GetParam();
  test::EnvGuard env;
  env.set("PLYRLINK_CODEPAGE", c.codePage);
  const std::string result = MakeShortName(
      c.name, [&](const std::string& candidate) { return c.listed.count(candidate) > 0; });
  EXPECT_EQ(result, c.expected);
  EXPECT_LE(result.size(), 12u);
}

// Names for "A_VER~10.MP3": the nine before it are taken.
std::set<std::string> firstNineTaken() {
  std::set<std::string> taken;
  for (int k = 1; k <= 9; ++k) taken.insert("A_VERY~" + std::to_string(k) + ".MP3");
  return taken;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ShortNames,
    ::testing::Values(
        ShortNameCase{"my song.mp3", {}, "MY_SONG.MP3"},
        ShortNameCase{"  my song.mp3  ", {}, "MY_SONG.MP3"},
        ShortNameCase{"a very long name.mp3", {}, "A_VERY~1.MP3"},
        ShortNameCase{"a very long name.mp3", {"A_VERY~1.MP3"}, "A_VERY~2.MP3"},
        ShortNameCase{"a very long name.mp3", firstNineTaken(), "A_VER~10.MP3"},
        ShortNameCase{"12345678.MP3", {}, "12345678.MP3"},
        ShortNameCase{"12345678.MP3", {"12345678.MP3"}, "123456~1.MP3"},
        ShortNameCase{"README", {}, "README"}, ShortNameCase{"photo.jpeg", {}, "PHOTO.JPE"},
        ShortNameCase{"archive.tar.gz", {}, "ARCHIV~1.GZ"},
        // The sixth byte begins a double-byte character: five bytes and "~0k".
        ShortNameCase{"ABCDE\xB0\xA1\xB0\xA1.mp3", {}, "ABCDE~01.MP3"},
        // A double-byte character that fits is kept whole and not upper-cased.
        ShortNameCase{"AB\xB0\x61\xB0\xA1xyz.mp3", {}, "AB\xB0\x61\xB0\xA1~1.MP3"},
        // Single-byte code pages have no lead bytes: accented letters are
        // upper-cased and counted one byte each.
        ShortNameCase{"\xE9t\xE9.mp3", {}, "\xC9T\xC9.MP3", "CP1252"},
        ShortNameCase{
            "a\xE9\xE9\xE9\xE9\xE9\xE9\xE9\xE9.mp3", {}, "A\xC9\xC9\xC9\xC9\xC9~1.MP3", "CP1252"},
        ShortNameCase{"\xE0\xE1\xE2.txt", {}, "\xC0\xC1\xC2.TXT", "CP1251"},
        // The same bytes in the Korean code page are one double-byte character
        // and more.
        ShortNameCase{"a\xE9\xE9\xE9\xE9\xE9\xE9\xE9\xE9.mp3", {}, "A\xE9\xE9\xE9\xE9~01.MP3"},
        ShortNameCase{"", {}, ""}));

}  // namespace
