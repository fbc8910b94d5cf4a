// The 8.3 names under which files are announced.

#include <gtest/gtest.h>

#include <set>
#include <string>

#include "engine/ShortName.h"

using namespace plyrlink;

namespace {

struct ShortNameCase {
  std::string name;
  std::set<std::string> listed;
  std::string expected;
};

class ShortNames : public ::testing::TestWithParam<ShortNameCase> {};

TEST_P(ShortNames, FollowTheEightThreeRules) {
  const ShortNameCase& c = GetParam();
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
    ::testing::Values(ShortNameCase{"my song.mp3", {}, "MY_SONG.MP3"},
                      ShortNameCase{"  my song.mp3  ", {}, "MY_SONG.MP3"},
                      ShortNameCase{"a very long name.mp3", {}, "A_VERY~1.MP3"},
                      ShortNameCase{"a very long name.mp3", {"A_VERY~1.MP3"}, "A_VERY~2.MP3"},
                      ShortNameCase{"a very long name.mp3", firstNineTaken(), "A_VER~10.MP3"},
                      ShortNameCase{"12345678.MP3", {}, "12345678.MP3"},
                      ShortNameCase{"12345678.MP3", {"12345678.MP3"}, "123456~1.MP3"},
                      ShortNameCase{"README", {}, "README"},
                      ShortNameCase{"photo.jpeg", {}, "PHOTO.JPE"},
                      ShortNameCase{"archive.tar.gz", {}, "ARCHIV~1.GZ"},
                      // The sixth byte begins a double-byte character: five bytes and "~0k".
                      ShortNameCase{"ABCDE\xB0\xA1\xB0\xA1.mp3", {}, "ABCDE~01.MP3"},
                      // A double-byte character that fits is kept whole and not upper-cased.
                      ShortNameCase{"AB\xB0\x61\xB0\xA1xyz.mp3", {}, "AB\xB0\x61\xB0\xA1~1.MP3"},
                      ShortNameCase{"", {}, ""}));

}  // namespace
