// Rebuilding a FileList from listing data: entries kept and skipped, long names, model rules.

#include <gtest/gtest.h>

#include "ListingData.h"
#include "SimRig.h"
#include "platform/EnvGuard.h"

using namespace plyrlink;
using namespace plyrtest;

namespace {

// What one kept entry should look like after parsing. Both names are bytes in the player's code
// page, not UTF-8, and the size is the number after the model's byte order has been applied.
struct Expected {
  std::string shortName;
  std::string longName;
  uint32_t size;
};

// One listing and the entries that should survive it, in listing order. The model belongs to the
// case because byte order and the bookmark rule depend on it.
struct Case {
  const char* what;
  const char* model;
  ListingData data;
  std::vector<Expected> entries;
};

// Takes the entry by value, so the caller's entry stays intact and can be reused for the next
// marker.
DirEntry withFirstByte(DirEntry e, uint8_t first) {
  e[0] = first;
  return e;
}

// A long-name set whose sequence numbers do not count down (2 follows the first entry of 3).
std::vector<DirEntry> brokenSet() {
  // The text has 32 characters and a long-name entry holds 13, so the set takes three entries.
  std::vector<DirEntry> set = longEntries(u"A name that needs three entries!");
  // The second entry would carry 2; with 1 in its place the count jumps from 3 to 1, and the
  // parser has to drop the whole long name rather than join the parts it has.
  set[1][0] = 0x01;
  return set;
}

std::vector<Case> cases() {
  const DirEntry song = shortEntry("SONG    MP3", 1000);
  // The size cases share one input. 0x00100000 is stored as the bytes 00 00 10 00; read low byte
  // first that is 1048576, read high byte first it is 0x1000, or 4096. The 26-letter name fills
  // exactly two entries of 13, which leaves no room for a terminator, so the parser must also stop
  // at the end of the set.
  return {
      {"only space figures", "QX-48V", ListingData(5000, 3000), {}},
      {"deleted, empty, 0xFF and long-name entries are skipped",
       "QX-48V",
       ListingData(0, 0)
           .add(longEntries(u"orphan"))
           .add(withFirstByte(song, 0xE5))
           .add(withFirstByte(song, 0x00))
           .add(withFirstByte(song, 0xFF))
           .add(shortEntry("KEEP    MP3", 7)),
       {{"KEEP.MP3", "KEEP.MP3", 7}}},
      {"first byte 0x05 stands for 0xE5",
       "QX-48V",
       ListingData(0, 0)
           .add(shortEntry("\x05RE     MP3", 3))
           .add(longEntries(u"\u00e5re.mp3"))
           .add(shortEntry("\x05RE2    MP3", 4)),
       {{"\xE5RE.MP3", "\xE5RE.MP3", 3}, {"\xE5RE2.MP3", "\xE5re.mp3", 4}}},
      {"long name of a kept entry",
       "QX-48V",
       ListingData(0, 0).add(longEntries(u"My favourite song.mp3")).add(song),
       {{"SONG.MP3", "My favourite song.mp3", 1000}}},
      {"long name of a deleted entry does not reach the next one",
       "QX-48V",
       ListingData(0, 0)
           .add(longEntries(u"Gone.mp3"))
           .add(withFirstByte(song, 0xE5))
           .add(shortEntry("NEXT    MP3", 2)),
       {{"NEXT.MP3", "NEXT.MP3", 2}}},
      {"broken sequence: the short name stands in",
       "QX-48V",
       ListingData(0, 0).add(brokenSet()).add(song),
       {{"SONG.MP3", "SONG.MP3", 1000}}},
      {"set without its short entry at the end",
       "QX-48V",
       ListingData(0, 0).add(song).add(longEntries(u"dangling")),
       {{"SONG.MP3", "SONG.MP3", 1000}}},
      {"13 x m characters without terminator are taken whole",
       "QX-48V",
       ListingData(0, 0).add(longEntries(u"ABCDEFGHIJKLMNOPQRSTUVWXYZ")).add(song),
       {{"SONG.MP3", "ABCDEFGHIJKLMNOPQRSTUVWXYZ", 1000}}},
      {"no extension, no dot",
       "QX-48V",
       ListingData(0, 0).add(shortEntry("README     ", 5)),
       {{"README", "README", 5}}},
      {"directory and short extension",
       "QX-48V",
       ListingData(0, 0).add(shortEntry("MUSIC      ", 0, 0x10)).add(shortEntry("A       C  ", 1)),
       {{"MUSIC", "MUSIC", 0}, {"A.C", "A.C", 1}}},
      {"size big-endian on QX-L",
       "QX-L75",
       ListingData(0, 0).add(shortEntry("BIG     MP3", 0x00100000)),
       {{"BIG.MP3", "BIG.MP3", 4096}}},
      {"size big-endian on Ze-PL",
       "Ze-PL",
       ListingData(0, 0).add(shortEntry("BIG     MP3", 0x00100000)),
       {{"BIG.MP3", "BIG.MP3", 4096}}},
      {"size little-endian elsewhere",
       "QX-RB",
       ListingData(0, 0).add(shortEntry("BIG     MP3", 0x00100000)),
       {{"BIG.MP3", "BIG.MP3", 1048576}}},
      {"T37 drops BOOKMARK.DAT",
       "T37",
       ListingData(0, 0).add(shortEntry("BOOKMARKDAT", 9)).add(song),
       {{"SONG.MP3", "SONG.MP3", 1000}}},
      {"QX-270 drops BOOKMARK.DAT",
       "QX-270",
       ListingData(0, 0).add(song).add(shortEntry("BOOKMARKDAT", 9)),
       {{"SONG.MP3", "SONG.MP3", 1000}}},
      {"other models keep BOOKMARK.DAT",
       "QX-48V",
       ListingData(0, 0).add(shortEntry("BOOKMARKDAT", 9)),
       {{"BOOKMARK.DAT", "BOOKMARK.DAT", 9}}},
  };
}

TEST(ParseFileList, TableOfListings) {
  test::EnvGuard env;
  // The 0x05 cases expect the byte 0xE5 for å in the long name, which holds in CP1252 but not in
  // every code page.
  env.set("PLYRLINK_CODEPAGE", "CP1252");
  for (const Case& c : cases()) {
    SCOPED_TRACE(c.what);
    SimRig rig(c.model);
    PlayerEngine& e = *rig.engine;
    // No connection is made in this test, so the model name is put in place by hand before
    // parsing.
    e.process().playerModel = c.model;
    FileList list;
    // A stale count, to show that parsing starts the list afresh instead of adding to it; the case
    // without entries must bring it down to 0.
    list.count = 99;
    e.ParseFileList(list, c.data.bytes.data(), c.data.length());
    // Has to be an ASSERT, since the loop below indexes the list by the expected entries. A
    // mismatch ends the whole test, so later cases do not run.
    ASSERT_EQ(list.count, static_cast<int32_t>(c.entries.size()));
    for (size_t i = 0; i < c.entries.size(); ++i) {
      EXPECT_EQ(list.entries[i].shortName, c.entries[i].shortName);
      EXPECT_EQ(list.entries[i].longName, c.entries[i].longName);
      EXPECT_EQ(list.entries[i].size, c.entries[i].size);
    }
  }
}

TEST(ParseFileList, SpaceFigures) {
  // QX-RB names give up 524288 bytes: 1048576 reported leaves 524288, and exactly 524288 leaves 0.
  // With 1000 reported, a plain unsigned subtraction would wrap round to over four billion, so the
  // result has to stop at 0. The total is not reduced.
  struct SpaceCase {
    const char* model;
    uint32_t reportedFree, expectedFree;
  } cases[] = {{"QX-48V", 524288, 524288},
               {"QX-RB", 524288, 0},
               {"QX-RBT", 1048576, 524288},
               // The reserved part is never counted below nothing.
               {"QX-RB", 1000, 0},
               {"QX-RB", 0, 0}};
  for (const SpaceCase& c : cases) {
    SCOPED_TRACE(c.model);
    SimRig rig(c.model);
    rig.engine->process().playerModel = c.model;
    FileList list;
    const ListingData data(0x12345678, c.reportedFree);
    rig.engine->ParseFileList(list, data.bytes.data(), data.length());
    EXPECT_EQ(list.totalSpace, 0x12345678u);
    EXPECT_EQ(list.freeSpace, c.expectedFree);
    EXPECT_EQ(list.count, 0);
  }
}

// The raw fields stay as the directory entry has them: the name keeps its padding space, and time
// and date remain packed FAT words. The size has its top bit set, so treating it as signed
// anywhere would show.
TEST(ParseFileList, EntryFieldsAsStored) {
  SimRig rig;
  ListingData data(0, 0);
  data.add(shortEntry("TRACK01 WMA", 0xA1B2C3D4, 0x21, 0x4A65, 0x2E21));
  FileList list;
  rig.engine->ParseFileList(list, data.bytes.data(), data.length());
  ASSERT_EQ(list.count, 1);
  const FileEntry& f = list.entries[0];
  EXPECT_EQ(std::string(f.name.begin(), f.name.end()), "TRACK01 ");
  EXPECT_EQ(std::string(f.extension.begin(), f.extension.end()), "WMA");
  EXPECT_EQ(f.attribute, 0x21);
  EXPECT_EQ(f.time, 0x4A65);
  EXPECT_EQ(f.date, 0x2E21);
  EXPECT_EQ(f.size, 0xA1B2C3D4u);
}

TEST(ParseFileList, GrowsPastTheInitialCapacity) {
  SimRig rig;
  ListingData data(0, 0);
  for (int i = 0; i < 600; ++i) {
    // Eleven characters of an unpunctuated 8.3 name plus the closing null: F, seven digits and
    // MP3. For 599 this gives F0000599MP3, listed as F0000599.MP3.
    char name[12];
    std::snprintf(name, sizeof name, "F%07dMP3", i);
    data.add(shortEntry(name, static_cast<uint32_t>(i)));
  }
  FileList list;
  // Makes sure that 600 entries really exceed the starting room; with a larger initial capacity
  // the growth would go untested.
  ASSERT_EQ(list.capacity, 512);
  rig.engine->ParseFileList(list, data.bytes.data(), data.length());
  EXPECT_EQ(list.count, 600);
  // 128 more than the 600 entries held. The vector must be at least as long as the capacity
  // claims, or an index below capacity could fall outside it.
  EXPECT_EQ(list.capacity, 728);
  EXPECT_GE(list.entries.size(), 728u);
  EXPECT_EQ(list.entries[599].shortName, "F0000599.MP3");
  EXPECT_EQ(list.entries[599].size, 599u);
}

TEST(ParseFileList, LongNamesInThePlayerCodePage) {
  struct CodePageCase {
    const char* codePage;
    std::u16string name;
    std::string expected;
  } cases[] = {
      {"CP1252", u"Caf\u00e9 \u00e0 la carte.mp3", "Caf\xe9 \xe0 la carte.mp3"},
      {"CP949", u"\uac00\ub098.mp3", "\xb0\xa1\xb3\xaa.mp3"},
      // No room in the code page: one '?' for the character.
      {"CP1252", u"\u4e2d.mp3", "?.mp3"},
  };
  for (const CodePageCase& c : cases) {
    SCOPED_TRACE(c.codePage);
    // Set inside the loop and ahead of the rig, so that each case is parsed under its own code
    // page.
    test::EnvGuard env;
    env.set("PLYRLINK_CODEPAGE", c.codePage);
    SimRig rig;
    ListingData data(0, 0);
    data.add(longEntries(c.name)).add(shortEntry("NAME    MP3", 1));
    FileList list;
    rig.engine->ParseFileList(list, data.bytes.data(), data.length());
    ASSERT_EQ(list.count, 1);
    EXPECT_EQ(list.entries[0].longName, c.expected);
  }
}

// The limit is 127 bytes, not characters. 63 Hangul syllables take 126 bytes and a 64th would need
// 128, so one byte stays unused rather than holding half a character; the single-byte name uses
// all 127.
TEST(ParseFileList, OverlongNamesAreCutOnACharacterBoundary) {
  // 130 double-byte characters need 260 bytes; 63 of them fit in 127.
  test::EnvGuard env;
  env.set("PLYRLINK_CODEPAGE", "CP949");
  SimRig rig;
  const std::u16string hangul(130, u'\uac00');
  ListingData data(0, 0);
  data.add(longEntries(hangul)).add(shortEntry("LONG    MP3", 1));
  // And a single-byte name of 195 characters, the most a set can carry.
  const std::u16string ascii(195, u'x');
  data.add(longEntries(ascii)).add(shortEntry("ASCII   MP3", 2));
  FileList list;
  rig.engine->ParseFileList(list, data.bytes.data(), data.length());
  ASSERT_EQ(list.count, 2);
  std::string expected;
  for (int i = 0; i < 63; ++i) expected += "\xb0\xa1";
  EXPECT_EQ(list.entries[0].longName, expected);
  EXPECT_EQ(list.entries[1].longName, std::string(127, 'x'));
}

TEST(ParseFileList, SurrogatePairIsNeverSplit) {
  test::EnvGuard env;
  env.set("PLYRLINK_CODEPAGE", "UTF-8");
  SimRig rig;
  // 31 four-byte characters (124 bytes) and then one more that would not fit.
  std::u16string name;
  // Each character is two UTF-16 units, and 13 units to an entry is an odd number, so the seventh
  // pair straddles the first two entries. The parts have to be joined before conversion, or that
  // pair would be broken.
  for (int i = 0; i < 32; ++i) name += u"\U0001F600";
  ListingData data(0, 0);
  data.add(longEntries(name)).add(shortEntry("EMOJI   MP3", 1));
  FileList list;
  rig.engine->ParseFileList(list, data.bytes.data(), data.length());
  ASSERT_EQ(list.count, 1);
  std::string expected;
  // After 31 characters 3 of the 127 bytes are left, too few for a character of four, so the 32nd
  // is dropped whole.
  for (int i = 0; i < 31; ++i) expected += "\xF0\x9F\x98\x80";
  EXPECT_EQ(list.entries[0].longName, expected);
}

TEST(ParseFileList, ShortDataClearsTheList) {
  SimRig rig;
  FileList list;
  list.count = 3;
  // Seven bytes cannot hold two 32-bit space figures, so there is nothing to parse, yet the old
  // count of 3 must not survive.
  const uint8_t data[7] = {};
  rig.engine->ParseFileList(list, data, sizeof data);
  EXPECT_EQ(list.count, 0);
}

}  // namespace
