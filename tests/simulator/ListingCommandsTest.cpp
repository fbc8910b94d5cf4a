// Directory listings as the player sends them, and the current directory of each memory.

#include <gtest/gtest.h>

#include <algorithm>

#include "SimTestSupport.h"

namespace plyrsim::test {
namespace {

// The two sizes differ, so space figures taken from the wrong memory would not match the volume
// under test. The third member, where the image file tests pass a folder, is left empty.
const MemorySetup kSmall{8u << 20, 4u << 20, {}};

// Asks for a listing and fetches its data; the data stays back until the fetch.
Bytes listing(Player& player, const Bytes& request, Bytes& reply) {
  feed(player, request);
  // Draining before the fetch keeps the two answers apart: reply holds what the request itself
  // brought, and the returned bytes are what the fetch released.
  reply = drain(player);
  feed(player, frame({'F'}));
  return drain(player);
}

// Checks the whole exchange against the volume's own figures and raw directory bytes. The fetched
// data is the total size and the free size, four bytes each with the high byte first, then the
// directory entries, then a closing '.'.
TEST(Listing, DataCarriesSpaceFiguresAndRawEntries) {
  struct Case {
    const char* model;
    Bytes sizeBytes;  // 4096 as the entry carries it
  };
  // 4096 is 0x1000, so the low byte first gives 00 10 00 00 and the high byte first gives 00 00 10
  // 00. One model of each kind is run.
  for (const Case& c :
       {Case{"QX-48V", {0x00, 0x10, 0x00, 0x00}}, Case{"QX-L75", {0x00, 0x00, 0x10, 0x00}}}) {
    SCOPED_TRACE(c.model);
    VirtualClock clock;
    Player player(profileFor(c.model), clock.source(), kSmall);
    FatVolume& volume = *player.memory(Memory::Internal);
    // The long name has 15 characters and a long-name entry holds 13, so it takes two entries.
    // With the short entry that makes 3 * 32 = 96 raw bytes.
    putFile(volume, "\\", "ALONGS~1.MP3", pattern(4096), u"A long song.mp3");
    std::vector<uint8_t> raw;
    ASSERT_EQ(volume.rawEntries("\\", raw), FatStatus::Ok);
    ASSERT_EQ(raw.size(), 3 * kFatEntryBytes) << "two long-name entries and the short one";

    feed(player, frame({'M', 'G'}));
    const Bytes reply = drain(player);
    // Three bytes of '#' and length, then the six that the length counts: ':', the two command
    // bytes, a two-byte data length and '.'.
    ASSERT_EQ(reply.size(), 9u);
    EXPECT_EQ(Bytes(reply.begin(), reply.begin() + 6), (Bytes{'#', 0x00, 0x06, ':', 'M', 'G'}));
    const size_t length = readBe16(reply, 6);
    // The announced length is 8 + 96 = 104 and leaves out the closing '.', which is why the fetch
    // below yields 105 bytes.
    EXPECT_EQ(length, 8 + raw.size());
    EXPECT_EQ(player.available(), 0u) << "the data waits for the fetch";

    feed(player, frame({'F'}));
    const Bytes data = drain(player);
    ASSERT_EQ(data.size(), length + 1);
    EXPECT_EQ(readBe32(data, 0), volume.totalBytes());
    EXPECT_EQ(readBe32(data, 4), volume.freeBytes());
    EXPECT_EQ(data.back(), '.');
    // Long-name entries go as they are; the short entry's size in the model's byte order.
    EXPECT_TRUE(std::equal(raw.begin(), raw.begin() + 64, data.begin() + 8));
    // The size field is at offset 28 of a FAT entry, so the 28 bytes before it must come through
    // unchanged. The size itself then lies at 64 + 28 = 92 within the entries.
    EXPECT_EQ(Bytes(data.begin() + 8 + 64, data.begin() + 8 + 64 + 28),
              Bytes(raw.begin() + 64, raw.begin() + 64 + 28));
    EXPECT_EQ(Bytes(data.begin() + 8 + 92, data.begin() + 8 + 96), c.sizeBytes);
  }
}

// The refusal keeps the length of a normal listing reply: 0x01 stands where 'G' would be echoed,
// and the data length is zero. The fetch that follows gets a status of its own, 0x02, instead of
// data.
TEST(Listing, MissingCardIsRefused) {
  VirtualClock clock;
  Player player(profileFor("QX-RA"), clock.source(), kSmall);
  player.state().cardPresent = false;
  Bytes reply;
  const Bytes afterFetch = listing(player, frame({'S', 'G'}), reply);
  EXPECT_EQ(reply, (Bytes{'#', 0x00, 0x06, ':', 'S', 0x01, 0x00, 0x00, '.'}));
  EXPECT_EQ(afterFetch, (Bytes{'#', 0x00, 0x03, ':', 0x02, '.'})) << "no listing to fetch";
}

// Walks one player through a change into a folder, a listing and an upload there, a refused change
// and the way back to the root. The steps build on each other, since the listing and the upload
// name no folder and depend on the current one.
TEST(Directories, ChangeDirectoryMovesListingsAndNewFiles) {
  VirtualClock clock;
  Player player(profileFor("DVO"), clock.source(), kSmall);
  FatVolume& card = *player.memory(Memory::Card);
  ASSERT_EQ(card.makeDirectory("\\", u"MUSIC", kDate, kTime), FatStatus::Ok);
  putFile(card, "\\MUSIC", "SONG.MP3", pattern(10));

  const Bytes accepted = {'#', 0x00, 0x03, ':', 0x00, '.'};
  const Bytes refused = {'#', 0x00, 0x03, ':', 0x01, '.'};
  // The byte after 0xE2 is the path's length, here 6 for \MUSIC.
  feed(player, frame(concat({Bytes{'S', 0xE2, 6}, bytesOf("\\MUSIC")})));
  EXPECT_EQ(drain(player), accepted);
  EXPECT_EQ(player.currentDirectory(Memory::Card), "\\MUSIC");
  // Each memory keeps its own current directory, so a change on the card must leave the internal
  // one at the root.
  EXPECT_EQ(player.currentDirectory(Memory::Internal), "\\");

  Bytes reply;
  const Bytes data = listing(player, frame({'S', 'G'}), reply);
  ASSERT_EQ(data.size(), 8 + 3 * kFatEntryBytes + 1) << "'.', '..' and SONG.MP3";
  // The '.' and '..' entries fill the first 64 bytes after the 8 bytes of space figures. The third
  // entry starts with the 8.3 name, padded with spaces to 11 bytes and without a dot.
  EXPECT_EQ(Bytes(data.begin() + 8 + 64, data.begin() + 8 + 75), bytesOf("SONG    MP3"));

  // A file sent now lands in \MUSIC.
  feed(player, fileInfo('S', "NEW.MP3", 3));
  EXPECT_EQ(drain(player)[4], 0x00);
  // The announcement gave a size of 3, so these bytes are taken as file contents, not as a
  // command, and the third one completes the file.
  feed(player, Bytes{1, 2, 3});
  EXPECT_EQ(fileBytes(card, "\\MUSIC", "NEW.MP3"), (Bytes{1, 2, 3}));

  feed(player, frame(concat({Bytes{'S', 0xE2, 4}, bytesOf("\\NOT")})));
  EXPECT_EQ(drain(player), refused);
  feed(player, frame({'S', 0xE2, 1, '\\'}));
  EXPECT_EQ(drain(player), accepted);
  EXPECT_EQ(player.currentDirectory(Memory::Card), "\\");
  // The length byte claims 9 but the frame carries a single path byte. The claim must be checked
  // against the frame before the path is read.
  feed(player, frame({'S', 0xE2, 9, '\\'}));
  EXPECT_EQ(drain(player), refused) << "path length beyond the frame";

  Player qxra(profileFor("QX-RA"), clock.source(), kSmall);
  feed(qxra, frame(concat({Bytes{'S', 0xE2, 1}, bytesOf("\\")})));
  EXPECT_EQ(drain(qxra), refused) << "a model without directories";
}

// This command has no length byte: the path runs to the end of the frame. A new folder holds just
// '.' and '..', so a model that supports it announces 8 + 64 = 72 bytes. The others put 0x01 where
// the second command byte would be echoed.
TEST(Directories, PathListingOnPathModels) {
  for (const char* model : {"KLB", "QX-48V"}) {
    SCOPED_TRACE(model);
    VirtualClock clock;
    Player player(profileFor(model), clock.source(), kSmall);
    FatVolume& internal = *player.memory(Memory::Internal);
    ASSERT_EQ(internal.makeDirectory("\\", u"MUSIC", kDate, kTime), FatStatus::Ok);
    Bytes reply;
    const Bytes data = listing(player, frame(concat({Bytes{'M', 'g'}, bytesOf("\\MUSIC")})), reply);
    if (profileFor(model).pathListing) {
      EXPECT_EQ(readBe16(reply, 6), 8 + 2 * kFatEntryBytes);
      EXPECT_EQ(data.size(), 8 + 2 * kFatEntryBytes + 1);
    } else {
      EXPECT_EQ(reply[5], 0x01);
    }
  }
}

// The host names a directory in its 8-bit code page; the player finds it by its long name.
TEST(Directories, PathListingFindsAnAccentedLongName) {
  VirtualClock clock;
  Player player(profileFor("KLB"), clock.source(), kSmall);
  FatVolume& internal = *player.memory(Memory::Internal);
  ASSERT_EQ(internal.makeDirectory("\\", u"Album \u00E9t\u00E9", kDate, kTime), FatStatus::Ok);
  Bytes reply;
  const Bytes data =
      listing(player, frame(concat({Bytes{'M', 'g'}, bytesOf("\\Album \xE9t\xE9")})), reply);
  // An echoed 'g' means the folder was found; a refusal has 0x01 in this place.
  EXPECT_EQ(reply[5], 'g');
  EXPECT_EQ(data.size(), 8 + 2 * kFatEntryBytes + 1);
}

// A host changes into a folder by the 8.3 form it makes of the folder's long name in the player's
// code page, letters in capitals; the player finds the folder whatever short name it gave it.
TEST(Directories, ChangeDirectoryTakesTheHostShortFormInThePlayersCodePage) {
  struct Case {
    const char* codePage;
    std::u16string folder;
    std::string sent;
    bool found;
  } cases[] = {
      {"CP1252", u"Été", "\\\xC9T\xC9", true},
      {"CP1252", u"Été", "\\\xC9t\xE9", true},  // the same letters in other case
      {"CP1252", u"Été", "\\ETE", false},       // other letters
      {"CP1252", u"Fêtes de Noël", "\\F\xCATESDEN", true},
      {"CP1252", u"résumé.déjàvu", "\\R\xC9SUM\xC9.D\xC9J\xC0V", true},
      {"CP949", u"노래 모음", "\\\xB3\xEB\xB7\xA1\xB8\xF0\xC0\xBD", true},
      {"CP949", u"가나다라마", "\\\xB0\xA1\xB3\xAA\xB4\xD9\xB6\xF3", true},
      {"CP1251", u"Лето", "\\\xCB\xC5\xD2\xCE", true},
      {"CP1252", u"Лето", "\\????", false},  // a name the host's code page cannot write
  };
  const Bytes accepted = {'#', 0x00, 0x03, ':', 0x00, '.'};
  const Bytes refused = {'#', 0x00, 0x03, ':', 0x01, '.'};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.codePage) + " " + c.sent);
    VirtualClock clock;
    ModelProfile profile = profileFor("DVO");
    // The code page is replaced before the player is built from the profile, so one model can be
    // run with each of them.
    profile.codePage = c.codePage;
    Player player(profile, clock.source(), kSmall);
    FatVolume& card = *player.memory(Memory::Card);
    std::string shortName;
    // The volume reports the short name it chose. After a successful change the current directory
    // is expected under that name, not under the form the host sent.
    ASSERT_EQ(card.makeDirectory("\\", c.folder, kDate, kTime, &shortName), FatStatus::Ok);
    feed(player,
         frame(concat({Bytes{'S', 0xE2, static_cast<uint8_t>(c.sent.size())}, bytesOf(c.sent)})));
    EXPECT_EQ(drain(player), c.found ? accepted : refused);
    EXPECT_EQ(player.currentDirectory(Memory::Card), c.found ? "\\" + shortName : "\\");
  }
}

}  // namespace
}  // namespace plyrsim::test
