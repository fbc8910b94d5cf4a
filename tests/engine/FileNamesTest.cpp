// Name rules: upper-casing around double-byte characters, extensions, comparison, unique names
// and the 8.3 directory path of the change-directory command.

#include <gtest/gtest.h>

#include "SimRig.h"
#include "engine/FileNames.h"
#include "platform/EnvGuard.h"

using namespace plyrlink;

namespace {

// Checks the name functions on raw bytes, and the engine methods that add the model's settings and
// a memory's stored list to them. Where a character begins depends on the code page, so most tests
// with bytes above 0x7F fix it through the environment before calling. Case folding underlies the
// rest: comparison ignores case, and a unique name is found by comparing with the listing until a
// numbered form is free. Lengths and limits are in bytes, not characters.
TEST(FileNames, UpperCaseSingleBytesFollowsTheCodePage) {
  struct Case {
    const char* codePage;
    std::string in, out;
  } cases[] = {
      {"CP949", "song.mp3", "SONG.MP3"},
      {"CP949", "a1_b-c~", "A1_B-C~"},
      // 0xB0 0x61 is one character: its second byte stays lower case.
      {"CP949", "x\xb0\x61y", "X\xb0\x61Y"},
      {"CP949", "\x81\x7a\x7a", "\x81\x7a\x5a"},
      {"CP949", "end\xc8", "END\xc8"},
      // A user-defined row of the code page still begins a double-byte character.
      {"CP949", "\xc9\x61", "\xc9\x61"},
      {"CP950", "\x81\x61", "\x81\x61"},
      // Half-width katakana are single bytes; 0x81 begins a double-byte character.
      {"CP932",
       "\xb1"
       "a\x81\x61",
       "\xb1"
       "A\x81\x61"},
      // In single-byte code pages every byte is a character: accented letters get capitals.
      {"CP1252", "x\xb0\x61y",
       "X\xb0"
       "AY"},
      {"CP1252", "\xe9t\xe9.mp3", "\xc9T\xc9.MP3"},
      {"CP1252", "\xe5re \xf8 \xff", "\xc5RE \xd8 \x9f"},
      {"CP1252",
       "stra\xdf"
       "e \xb5",
       "STRA\xdf"
       "E \xb5"},  // no one-byte capital
      {"CP1251", "\xe0\xff", "\xc0\xdf"},
      {"CP1250", "\xb9\xff", "\xa5\xff"},
      {"CP949", "", ""},
  };
  // Every row sets its own code page within one process, so the functions must look it up again;
  // keeping the first one found would fail the later rows.
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.codePage) + " " + c.in);
    test::EnvGuard env;
    env.set("PLYRLINK_CODEPAGE", c.codePage);
    std::string text = c.in;
    UpperCaseSingleBytes(text);
    EXPECT_EQ(text, c.out);
  }
}

// Without an explicit code page the locale decides. Under en_US the byte 0xE9 is a letter by
// itself, so the 'a' after it is folded and 0xE9 equals its capital 0xC9. Under ko_KR it takes the
// 'a' as its second byte, which must not be folded.
TEST(FileNames, DefaultCodePageHasNoLeadBytes) {
  test::EnvGuard env;
  env.set("PLYRLINK_CODEPAGE", nullptr);
  env.set("LC_ALL", "en_US.UTF-8");
  EXPECT_EQ(CompareNames("\xE9"
                         "a.mp3",
                         "\xE9"
                         "A.MP3",
                         false),
            0);
  EXPECT_EQ(CompareNames("\xE9"
                         "a.mp3",
                         "\xC9"
                         "A.MP3",
                         false),
            0);
  EXPECT_EQ(doubleByteSafeLength("\xE9\xE9\xE9", 1), 1u);
  env.set("LC_ALL", "ko_KR.UTF-8");
  EXPECT_NE(CompareNames("\xE9"
                         "a.mp3",
                         "\xE9"
                         "A.MP3",
                         false),
            0);
  // The first two bytes form one character here, so a cut after one byte would split it and
  // nothing is kept.
  EXPECT_EQ(doubleByteSafeLength("\xE9\xE9\xE9", 1), 0u);
}

// The extension starts at the last dot, includes it and comes back in capitals. A name without a
// dot gives an empty string, one ending in a dot gives just the dot.
TEST(FileNames, GetExtension) {
  EXPECT_EQ(GetExtension("song.mp3"), ".MP3");
  EXPECT_EQ(GetExtension("archive.tar.gz"), ".GZ");
  EXPECT_EQ(GetExtension("README"), "");
  EXPECT_EQ(GetExtension("name."), ".");
}

// The result is -1, 0 or 1, and spaces around a name do not count. With mpSm set, "MP" and "SM"
// are alike only when they begin the last three bytes, so "A.MP3X" and "A.SM3X" still differ.
TEST(FileNames, CompareNames) {
  struct Case {
    const char *a, *b;
    bool mpSm;
    int expected;
  } cases[] = {
      {"song.mp3", "SONG.MP3", false, 0},
      {"  song.mp3 ", "SONG.MP3", false, 0},
      {"SONG.MP3", "SONG.SM3", false, -1},
      {"SONG.MP3", "SONG.SM3", true, 0},
      {"song.sm3", "SONG.mp3", true, 0},
      {"MP3", "SM3", true, 0},
      {"MP", "SM", true, -1},  // needs a character after "MP"
      {"A.MP3X", "A.SM3X", true, -1},
      {"ABC", "ABD", false, -1},
      {"AB", "ABC", false, -1},
      {"\xb0\xa1", "A", false, 1},  // bytes compare unsigned
  };
  for (const Case& c : cases) {
    EXPECT_EQ(CompareNames(c.a, c.b, c.mpSm), c.expected) << c.a << " / " << c.b;
  }
}

// The names differ only in their last byte, after 1100 equal ones, so comparing through a shorter
// fixed buffer would call them equal.
TEST(FileNames, CompareNamesDoesNotCutLongNames) {
  const std::string base(1100, 'A');
  EXPECT_NE(CompareNames(base + "1", base + "2", false), 0);
}

TEST(FileNames, EngineComparesWithItsModelsMpSmSetting) {
  plyrtest::SimRig rig;
  rig.engine->model.mpSmNamesAlike = true;
  EXPECT_EQ(rig.engine->CompareNames("a.mp3", "A.SM3"), 0);
  rig.engine->model.mpSmNamesAlike = false;
  EXPECT_NE(rig.engine->CompareNames("a.mp3", "A.SM3"), 0);
}

// Fills only the count and the long names, so the tests built on it depend on long names alone.
FileList listOf(std::initializer_list<std::string> names) {
  FileList list;
  for (const std::string& name : names)
    list.entries[static_cast<size_t>(list.count++)].longName = name;
  return list;
}

// The name is cut to make room for number and extension: with a limit of 80, " (1)" and ".mp3"
// take 8 bytes and leave 72. With a limit of 9, " (10).MP3" fills everything and no letter of AB
// remains. In the double-byte row 11 - 8 = 3 would split the second character, so 2 bytes stay and
// the number becomes 01 to fill the 11.
TEST(FileNames, UniqueNames) {
  const std::string ninety = std::string(86, 'n') + ".mp3";
  struct Case {
    const char* what;
    std::string name;
    int max;
    FileList list;
    std::string expected;
  } cases[] = {
      {"free name kept", "C:\\music\\Song.mp3", 80, listOf({"OTHER.MP3"}), "Song.mp3"},
      {"second copy", "SONG.MP3", 80, listOf({"song.mp3"}), "SONG (1).MP3"},
      {"third copy", "SONG.MP3", 80, listOf({"SONG.MP3", "SONG (1).MP3"}), "SONG (2).MP3"},
      {"without extension", "README", 80, listOf({"README"}), "README (1)"},
      {"too long even when free", ninety, 80, listOf({}), std::string(72, 'n') + " (1).mp3"},
      {"two-digit number takes one more byte", "AB.MP3", 9,
       listOf({"AB.MP3", "A (1).MP3", "A (2).MP3", "A (3).MP3", "A (4).MP3", "A (5).MP3",
               "A (6).MP3", "A (7).MP3", "A (8).MP3", "A (9).MP3"}),
       " (10).MP3"},
      // The cut would fall inside a double-byte character: one byte less, number padded.
      {"double-byte character at the cut", "\xb0\xa1\xb0\xa1.MP3", 11,
       listOf({"\xb0\xa1\xb0\xa1.MP3"}), "\xb0\xa1 (01).MP3"},
      {"extension longer than max", "a.extensionthatislong", 10, listOf({}), " (1).exten"},
  };
  test::EnvGuard env;
  env.set("PLYRLINK_CODEPAGE", "CP949");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string out = uniqueName(c.name, c.max, c.list, false);
    EXPECT_EQ(out, c.expected);
    EXPECT_LE(out.size(), static_cast<size_t>(c.max));
  }
}

TEST(FileNames, MakeUniqueNameUsesTheMemorysList) {
  plyrtest::SimRig rig;
  PlayerEngine& e = *rig.engine;
  e.fileList(1) = listOf({"SONG.MP3"});
  e.fileList(2) = listOf({"TUNE.MP3"});
  std::string out;
  e.base_MakeUniqueName(1, out, "song.mp3", 80);
  EXPECT_EQ(out, "song (1).mp3");
  e.base_MakeUniqueName(2, out, "song.mp3", 80);
  EXPECT_EQ(out, "song.mp3");
  // SONG.SM3 now clashes with the listed SONG.MP3, yet the numbered name keeps the extension that
  // was asked for.
  e.model.mpSmNamesAlike = true;
  e.base_MakeUniqueName(1, out, "SONG.SM3", 80);
  EXPECT_EQ(out, "SONG (1).SM3");
}

// What follows the last backslash is taken as the file name and dropped; with nothing left the
// result is the root. Each part loses its spaces, is put in capitals, and is cut to 8 bytes before
// the dot and 12 in all. So AB.CDEFGHIJKLM keeps nine bytes of extension, LONGNAME1.EXTENSION only
// three.
TEST(FileNames, ShortDirectoryPath) {
  struct Case {
    std::string path, expected;
  } cases[] = {
      {"\\MUSIC\\SONG.MP3", "\\MUSIC"},
      {"SONG.MP3", "\\"},
      {"\\SONG.MP3", "\\"},
      {"\\LONGDIRECTORYNAME\\X", "\\LONGDIRE"},
      {"\\music\\", "\\MUSIC"},
      {"  \\my music\\rock\\x", "\\MYMUSIC\\ROCK"},
      {"\\\\MUSIC\\X", "\\MUSIC"},
      {"\\DIR.EXT\\X", "\\DIR.EXT"},
      {"\\DIR.\\X", "\\DIR"},
      {"\\AB.CDEFGHIJKLM\\X", "\\AB.CDEFGHIJK"},
      {"\\LONGNAME1.EXTENSION\\X", "\\LONGNAME.EXT"},
      {"  \\ ", "\\"},
      // Seven single bytes and a double-byte character: the character does not fit in 8.
      {"\\ABCDEFG\xb0\xa1Z\\X", "\\ABCDEFG"},
      {"\\ABCDEF\xb0\xa1Z\\X", "\\ABCDEF\xb0\xa1"},
  };
  test::EnvGuard env;
  env.set("PLYRLINK_CODEPAGE", "CP949");
  for (const Case& c : cases) {
    EXPECT_EQ(shortDirectoryPath(c.path), c.expected) << c.path;
  }
}

}  // namespace
