// The player's FAT volumes, checked against outside tools: fsck.fat must find every image clean,
// and mtools must read back (and write) the same names, sizes, dates and bytes.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <ostream>
#include <string>
#include <vector>

#include "FatTools.h"
#include "FatVolume.h"
#include "ScratchDir.h"

namespace plyrsim {
namespace {

using Bytes = std::vector<uint8_t>;
using plyrtest::mtoolsCommand;
using plyrtest::runTool;
using plyrtest::ScratchDir;
using plyrtest::ToolResult;

// Shared by the files and directories the tests create, so mtools listings can be compared with
// fixed text. FAT stores seconds in steps of two; 30 is even and survives the round trip exactly.
const uint16_t kDate = fatDate(2003, 5, 17);
const uint16_t kTime = fatTime(13, 45, 30);

// The commands are joined with &&, so the exit code is 0 only when all five tools are found.
bool haveOracles() {
  return runTool(
             "command -v fsck.fat && command -v mdir && command -v mcopy && command -v mmd && "
             "command -v mformat")
             .exitCode == 0;
}

// A macro because GTEST_SKIP returns from the function it stands in. Inside a helper function it
// would leave only the helper, and the test body would carry on without the tools.
#define REQUIRE_ORACLES()                                               \
  if (!haveOracles())                                                   \
  GTEST_SKIP() << "fsck.fat or mtools (mdir, mcopy, mmd, mformat) are " \
                  "not installed; the image checks need them"

// With -n fsck.fat only reports and changes nothing, so a check in the middle of a test leaves the
// image as the volume wrote it.
void expectFsckClean(const std::string& image) {
  const ToolResult fsck = runTool("fsck.fat -n '" + image + "'");
  EXPECT_EQ(fsck.exitCode, 0) << fsck.output;
}

// The i * 7 part repeats after 256 bytes; adding i / 251 makes neighbouring blocks differ. With
// seed 1, byte 0 is 1, byte 256 is 2 and byte 2048 is 9, so clusters read back in the wrong order
// show up as a mismatch.
Bytes pattern(size_t length, uint8_t seed) {
  Bytes data(length);
  for (size_t i = 0; i < length; ++i) data[i] = static_cast<uint8_t>(i * 7 + seed + i / 251);
  return data;
}

// Writes data in pieces of the given size, as a transfer would deliver it.
void writeFile(FatVolume& volume, const std::string& path, const std::string& shortName,
               const std::u16string& longName, const Bytes& data, size_t piece = 1000) {
  // ASSERT_* needs a function returning void, and a failed one leaves only this helper: the
  // calling test goes on.
  FatFileWriter writer;
  ASSERT_EQ(volume.createFile(path, shortName, longName, kDate, kTime, writer), FatStatus::Ok)
      << shortName;
  // The last piece is cut to what remains: 5000 bytes in pieces of 4096 go as 4096 and 904. Empty
  // data skips the loop and leaves a file of size 0.
  for (size_t at = 0; at < data.size(); at += piece) {
    const size_t length = std::min(piece, data.size() - at);
    ASSERT_EQ(writer.write(data.data() + at, length), FatStatus::Ok);
  }
  writer.close();
}

Bytes readFile(const FatVolume& volume, const std::string& path, const std::string& name) {
  FatFileReader reader;
  EXPECT_EQ(volume.openFile(path, name, reader), FatStatus::Ok) << name;
  Bytes data;
  // 777 divides neither a sector nor a cluster, so reads begin and end in the middle of them. A
  // file of 5000 bytes comes as six full buffers and one of 338.
  uint8_t buffer[777];
  while (size_t got = reader.read(buffer, sizeof buffer))
    data.insert(data.end(), buffer, buffer + got);
  // A read of 0 bytes ends the loop, so the status is what tells a finished file from a failed
  // one.
  EXPECT_EQ(reader.status(), FatStatus::Ok);
  return data;
}

// A cluster size of 0 leaves the choice to the volume. The default label takes the first slot of
// the root directory; tests that count raw slots pass an empty label or allow for it.
FatFormatOptions options(uint64_t bytes, uint8_t sectorsPerCluster = 0,
                         const std::string& label = "PLAYER") {
  FatFormatOptions o;
  o.volumeBytes = bytes;
  o.sectorsPerCluster = sectorsPerCluster;
  o.label = label;
  return o;
}

// A failure here is reported but does not stop the test, so callers must check the pointer before
// using it. The options shape a new image; one that already holds a volume keeps its own layout.
std::unique_ptr<FatVolume> openImage(const std::string& path, const FatFormatOptions& o) {
  std::string error;
  auto volume = FatVolume::openImage(path, o, error);
  EXPECT_TRUE(volume) << error;
  return volume;
}

// --- Formatting -----------------------------------------------------------------------------

struct FormatCase {
  // The first two fields go into the format request, with 0 sectors meaning the default. The last
  // two are the results expected from it.
  uint64_t bytes;
  uint8_t sectorsPerCluster;
  int fatBits;
  uint32_t clusterBytes;
};

// "Fat12_4MiB": the FAT type and the volume's size.
std::string formatCaseName(const ::testing::TestParamInfo<FormatCase>& info) {
  // googletest accepts only letters, digits and underscores here, and names must be unique within
  // a suite. Shifting by 20 turns 4194304 bytes into 4.
  return "Fat" + std::to_string(info.param.fatBits) + "_" + std::to_string(info.param.bytes >> 20) +
         "MiB";
}

// Printed in test listings instead of the raw bytes of the case.
void PrintTo(const FormatCase& c, std::ostream* out) {
  *out << (c.bytes >> 20) << " MiB, ";
  // Zero is put into words, as it stands for a default. Other values are converted to int because
  // a uint8_t would be printed as a character.
  if (c.sectorsPerCluster == 0) {
    *out << "the usual cluster size";
  } else {
    *out << int{c.sectorsPerCluster} << " sectors per cluster";
  }
}

class FatFormat : public ::testing::TestWithParam<FormatCase> {};

TEST_P(FatFormat, PicksTheFatTypeByClusterCountAndPassesFsck) {
  REQUIRE_ORACLES();
  const FormatCase& c = GetParam();
  ScratchDir scratch;
  const std::string image = scratch.file("memory.img");
  auto volume = openImage(image, options(c.bytes, c.sectorsPerCluster, "Flash"));
  ASSERT_TRUE(volume);
  EXPECT_EQ(volume->fatBits(), c.fatBits);
  EXPECT_EQ(volume->clusterBytes(), c.clusterBytes);
  // The FAT type follows from the number of clusters alone: up to 4084 is FAT12. The 64 MiB case
  // lies close to the limit, with 4096 clusters of 16 KiB before the boot sector, FATs and root
  // directory take their share, and must still come out as FAT16.
  EXPECT_EQ(volume->fatBits() == 12, volume->clusterCount() <= 4084);
  EXPECT_EQ(volume->freeBytes(), volume->totalBytes());
  EXPECT_GT(volume->totalBytes(), c.bytes * 9 / 10);
  EXPECT_EQ(volume->volumeBytes(), c.bytes);
  EXPECT_EQ(volume->rootEntryCount(), 512);
  // The label was given as "Flash": it is stored in upper case, and mdir must show it the same
  // way.
  EXPECT_EQ(volume->label(), "FLASH");
  expectFsckClean(image);
  const ToolResult dir = runTool(mtoolsCommand("mdir", image, "::/"));
  EXPECT_EQ(dir.exitCode, 0) << dir.output;
  EXPECT_NE(dir.output.find("Volume in drive : is FLASH"), std::string::npos) << dir.output;

  // A volume without an image file must choose the same layout. The label differs here, but it
  // lies in the root directory and so takes nothing from the data clusters counted by totalBytes.
  auto inMemory = FatVolume::inMemory(options(c.bytes, c.sectorsPerCluster));
  ASSERT_TRUE(inMemory);
  EXPECT_EQ(inMemory->fatBits(), c.fatBits);
  EXPECT_EQ(inMemory->totalBytes(), volume->totalBytes());
}

INSTANTIATE_TEST_SUITE_P(Sizes, FatFormat,
                         ::testing::Values(FormatCase{4u << 20, 0, 12, 8192},
                                           FormatCase{16u << 20, 4, 16, 2048},
                                           FormatCase{64u << 20, 0, 16, 16384},
                                           FormatCase{128u << 20, 0, 16, 16384}),
                         formatCaseName);

TEST(FatVolume, RefusesFormatsOutOfRange) {
  // Half a MiB is below the smallest size accepted.
  EXPECT_FALSE(FatVolume::inMemory(options(512 * 1024)));
  EXPECT_FALSE(FatVolume::inMemory(options(4u << 20, 3)));    // not a power of two
  EXPECT_FALSE(FatVolume::inMemory(options(512u << 20, 1)));  // too many clusters for FAT16
  // An asterisk is not allowed in a FAT label, and the whole format is refused instead of the
  // character being replaced.
  FatFormatOptions badLabel = options(4u << 20, 0, "NO*STARS");
  EXPECT_FALSE(FatVolume::inMemory(badLabel));
}

// --- Writing, checked by the oracles ----------------------------------------------------------

class FatOracle : public ::testing::TestWithParam<FormatCase> {};

TEST_P(FatOracle, FilesAndDirectoriesWrittenHereReadBackWithMtools) {
  REQUIRE_ORACLES();
  const FormatCase& c = GetParam();
  ScratchDir scratch;
  const std::string image = scratch.file("card.img");
  auto volume = openImage(image, options(c.bytes, c.sectorsPerCluster));
  ASSERT_TRUE(volume);
  ASSERT_EQ(volume->fatBits(), c.fatBits);

  const Bytes song = pattern(5000, 1);
  const Bytes nandu = pattern(123, 2);
  // Three and a half clusters, so the file needs a chain of four whose last cluster is partly
  // filled, whatever the cluster size of the case.
  const Bytes big = pattern(volume->clusterBytes() * 3 + volume->clusterBytes() / 2, 3);
  writeFile(*volume, "\\", "MY_SONG.MP3", u"my song.mp3", song);
  writeFile(*volume, "", "A_VERY~1.MP3", u"a very long name of a song that needs four entries.mp3",
            song, 4096);
  writeFile(*volume, "\\", "NANDU_~1.MP3", u"Ñandú – 노래.mp3", nandu, 7);
  writeFile(*volume, "\\", "README", u"", Bytes{'h', 'i'});
  std::string shortName;
  // Unlike createFile, makeDirectory works out the short name itself and hands it back. "MUSIC"
  // fits as it is; "Live Recordings" loses its space, is cut to six letters and gets a number.
  ASSERT_EQ(volume->makeDirectory("\\", u"MUSIC", kDate, kTime, &shortName), FatStatus::Ok);
  EXPECT_EQ(shortName, "MUSIC");
  ASSERT_EQ(volume->makeDirectory("\\MUSIC", u"Live Recordings", kDate, kTime, &shortName),
            FatStatus::Ok);
  EXPECT_EQ(shortName, "LIVERE~1");
  // The path is given by long names in the wrong case, so this also checks that directories are
  // found that way. Pieces of 1500 bytes do not line up with the clusters.
  writeFile(*volume, "\\music\\live recordings", "BIG.BIN", u"Big Concert.bin", big, 1500);

  expectFsckClean(image);
  const ToolResult root = runTool(mtoolsCommand("mdir", image, "::/"));
  ASSERT_EQ(root.exitCode, 0) << root.output;
  // An mdir line holds the short name, size, date, time and then the long name. README was created
  // with an empty long name, so its line ends after the time.
  for (const char* expected :
       {"MY_SONG  MP3      5000 2003-05-17  13:45  my song.mp3",
        "A_VERY~1 MP3      5000 2003-05-17  13:45  a very long name of a song that needs four "
        "entries.mp3",
        "NANDU_~1 MP3       123 2003-05-17  13:45  Ñandú – 노래.mp3",
        "README               2 2003-05-17  13:45", "MUSIC        <DIR>     2003-05-17  13:45"}) {
    EXPECT_NE(root.output.find(expected), std::string::npos) << expected << "\n" << root.output;
  }
  const ToolResult live = runTool(mtoolsCommand("mdir", image, "'::/MUSIC/Live Recordings'"));
  EXPECT_NE(live.output.find("BIG      BIN"), std::string::npos) << live.output;
  EXPECT_NE(live.output.find(std::to_string(big.size()) + " 2003-05-17  13:45  Big Concert.bin"),
            std::string::npos)
      << live.output;

  // The expected bytes are held by reference; they belong to the test body and outlive the loop.
  // Sources with spaces bring their own shell quotes.
  struct Copy {
    std::string source;
    const Bytes& expected;
  };
  for (const Copy& copy : {Copy{"::/MUSIC/LIVERE~1/BIG.BIN", big},
                           Copy{"'::/Ñandú – 노래.mp3'", nandu}, Copy{"::/my_song.mp3", song}}) {
    // The same output file serves all three copies, so mcopy gets -n to overwrite it without
    // asking.
    const std::string out = scratch.file("out.bin");
    const ToolResult get =
        runTool(mtoolsCommand("mcopy", image, "-n " + copy.source + " '" + out + "'"));
    ASSERT_EQ(get.exitCode, 0) << copy.source << ": " << get.output;
    EXPECT_EQ(ScratchDir::read(out), copy.expected) << copy.source;
  }
  // And this side reads the same back, by either name.
  EXPECT_EQ(readFile(*volume, "\\MUSIC\\LIVERE~1", "big concert.bin"), big);
  EXPECT_EQ(readFile(*volume, "\\", "A_VERY~1.MP3"), song);
  // Clusters of the two 5000-byte songs: 2 in all with 8 KiB clusters, 6 with 2 KiB clusters. The
  // sum below adds one for the 123-byte file, one for README, two for the directories and four for
  // the big file, so 10 or 14 clusters must be gone. The root directory has its own area and costs
  // none.
  const uint32_t used =
      static_cast<uint32_t>((5000 + volume->clusterBytes() - 1) / volume->clusterBytes()) * 2;
  EXPECT_EQ(volume->freeBytes(),
            volume->totalBytes() - uint64_t{volume->clusterBytes()} * (used + 1 + 1 + 2 + 4));
}

// One case for each FAT type, since FAT12 packs its entries into 12 bits and FAT16 uses whole
// 16-bit words.
INSTANTIATE_TEST_SUITE_P(Fat12AndFat16, FatOracle,
                         ::testing::Values(FormatCase{4u << 20, 0, 12, 8192},
                                           FormatCase{16u << 20, 4, 16, 2048}),
                         formatCaseName);

TEST(FatVolume, FilesWrittenByMtoolsAreFoundAndRead) {
  REQUIRE_ORACLES();
  ScratchDir scratch;
  const std::string image = scratch.file("foreign.img");
  // 64 × 4 × 32 sectors = 4 MiB, laid out by mformat rather than by us.
  ASSERT_EQ(runTool(mtoolsCommand("mformat", image, "-C -t 64 -h 4 -s 32 -v OUTSIDE ::")).exitCode,
            0);
  const Bytes longFile = pattern(20000, 5);
  const Bytes nandu = pattern(4321, 6);
  const Bytes deep = pattern(1, 7);
  const std::string a = scratch.write("a", longFile);
  const std::string b = scratch.write("b", nandu);
  const std::string d = scratch.write("d", deep);
  // Sets the time of the source file, which mcopy -m carries over into the directory entry. The
  // other copies are made without -m, so only this file's date and time are compared below.
  ASSERT_EQ(runTool("touch -d '2003-05-17 13:45:30' '" + a + "'").exitCode, 0);
  for (const std::string& command :
       {mtoolsCommand("mcopy", image, "-m '" + a + "' '::/Long Name File.txt'"),
        mtoolsCommand("mcopy", image, "'" + b + "' '::/Ñandú – 노래.mp3'"),
        mtoolsCommand("mmd", image, "'::/Music Folder'"),
        mtoolsCommand("mcopy", image, "'" + d + "' '::/Music Folder/Deep Song.mp3'")}) {
    // The order matters: the folder must exist before the last command copies a file into it.
    const ToolResult result = runTool(command);
    ASSERT_EQ(result.exitCode, 0) << command << "\n" << result.output;
  }

  // Default options will do, because the layout and the label come from the image that mformat
  // made.
  auto volume = openImage(image, FatFormatOptions{});
  ASSERT_TRUE(volume);
  ASSERT_TRUE(volume->usable());
  EXPECT_EQ(volume->fatBits(), 12);
  EXPECT_EQ(volume->label(), "OUTSIDE");

  FatEntryInfo info;
  // The lookup ignores case, while the entry returned keeps the long name as mtools stored it.
  ASSERT_EQ(volume->find("\\", "long name file.TXT", info), FatStatus::Ok);
  EXPECT_EQ(info.longName, u"Long Name File.txt");
  EXPECT_EQ(info.shortName, "LONGNA~1.TXT");
  EXPECT_EQ(info.size, longFile.size());
  EXPECT_EQ(info.date, kDate);
  EXPECT_EQ(info.time, kTime);
  EXPECT_EQ(readFile(*volume, "\\", "LONGNA~1.TXT"), longFile);

  // Looks the name up as UTF-16; the read below gives the same name as UTF-8. Both must lead to
  // the same entry.
  ASSERT_EQ(volume->find("\\", std::u16string(u"Ñandú – 노래.MP3"), info), FatStatus::Ok);
  EXPECT_EQ(info.longName, u"Ñandú – 노래.mp3");
  EXPECT_EQ(info.size, nandu.size());
  EXPECT_EQ(readFile(*volume, "", "Ñandú – 노래.mp3"), nandu);

  ASSERT_EQ(volume->find("\\music folder", "Deep Song.mp3", info), FatStatus::Ok);
  // Here both the folder and the file are reached by the short names that mtools chose for them.
  EXPECT_EQ(readFile(*volume, "\\MUSICF~1", "DEEPSO~1.MP3"), deep);

  // Writing into the foreign layout keeps it clean too.
  writeFile(*volume, "\\Music Folder", "NEW.MP3", u"New Song.mp3", pattern(9000, 8));
  expectFsckClean(image);
  const ToolResult listing = runTool(mtoolsCommand("mdir", image, "'::/Music Folder'"));
  EXPECT_NE(listing.output.find("New Song.mp3"), std::string::npos) << listing.output;
}

// --- Results that tell the failures apart ---------------------------------------------------

TEST(FatVolume, CreateTellsNameTakenDirectoryFullAndVolumeFullApart) {
  // A root directory of 16 slots can be filled with a handful of files. On FAT12 and FAT16 its
  // size is fixed when formatting, so a full one cannot grow as a sub-directory does.
  FatFormatOptions small = options(1u << 20);
  small.rootEntries = 16;
  auto volume = FatVolume::inMemory(small);
  ASSERT_TRUE(volume);
  writeFile(*volume, "\\", "MY_SONG.MP3", u"My Song.mp3", Bytes{1});
  FatFileWriter writer;
  struct Case {
    const char* shortName;
    std::u16string longName;
    FatStatus expected;
  };
  // The name rules are tried from both sides: a clash may come from either name and in any case. A
  // short name is refused when its base exceeds 8 characters, its extension exceeds 3, or it
  // contains a forbidden character; it is not shortened to fit.
  const Case cases[] = {
      {"my_song.mp3", u"", FatStatus::NameExists},           // short name, other case
      {"OTHER.MP3", u"MY SONG.MP3", FatStatus::NameExists},  // long name, other case
      {"OTHER.MP3", u"my_song.mp3", FatStatus::NameExists},  // long name = a short name
      {"TOOLONGNAME.MP3", u"", FatStatus::InvalidName},
      {"A.MPEG", u"", FatStatus::InvalidName},
      {"BAD*.MP3", u"", FatStatus::InvalidName},
      {"", u"", FatStatus::InvalidName},
      {"OK.MP3", u"a/b.mp3", FatStatus::InvalidName},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(volume->createFile("\\", c.shortName, c.longName, kDate, kTime, writer), c.expected)
        << c.shortName;
  }
  EXPECT_EQ(volume->createFile("\\NOPE", "X.MP3", u"", kDate, kTime, writer), FatStatus::NotFound);
  EXPECT_EQ(volume->createFile("\\MY_SONG.MP3", "X.MP3", u"", kDate, kTime, writer),
            FatStatus::NotADirectory);

  // The label and "My Song.mp3" (2 entries) use 3 of the 16 root slots.
  for (int i = 0; i < 12; ++i) {
    ASSERT_EQ(volume->createFile("\\", "F" + std::to_string(i), u"", kDate, kTime, writer),
              FatStatus::Ok);
  }
  // 3 + 12 slots are used, so one is left. A long name needs at least one slot besides the short
  // entry and is refused, yet "LAST" alone still fits afterwards: the refusal used nothing. "MORE"
  // then finds no slot at all.
  EXPECT_EQ(volume->createFile("\\", "LAST", u"needs two entries", kDate, kTime, writer),
            FatStatus::DirectoryFull);
  EXPECT_EQ(volume->createFile("\\", "LAST", u"", kDate, kTime, writer), FatStatus::Ok);
  EXPECT_EQ(volume->createFile("\\", "MORE", u"", kDate, kTime, writer), FatStatus::DirectoryFull);
  writer.close();

  // No space: the write is refused whole and the file stays as it was.
  ASSERT_EQ(volume->appendFile("\\", "LAST", writer), FatStatus::Ok);
  // Filling half of the free space first gives the file contents that the refused write must leave
  // alone.
  const Bytes half = pattern(static_cast<size_t>(volume->freeBytes() / 2), 9);
  ASSERT_EQ(writer.write(half.data(), half.size()), FatStatus::Ok);
  const uint64_t freeBefore = volume->freeBytes();
  // One byte more than the volume has free. Free space, the writer's size and the contents must
  // all be unchanged after the refusal, so no part of the data may have been stored.
  const Bytes tooMuch(static_cast<size_t>(freeBefore) + 1, 0xAA);
  EXPECT_EQ(writer.write(tooMuch.data(), tooMuch.size()), FatStatus::VolumeFull);
  EXPECT_EQ(volume->freeBytes(), freeBefore);
  EXPECT_EQ(writer.size(), half.size());
  writer.close();
  EXPECT_EQ(readFile(*volume, "\\", "LAST"), half);
}

// --- Abandoned uploads ----------------------------------------------------------------------

TEST(FatVolume, AnAbandonedFileLeavesTheVolumeClean) {
  REQUIRE_ORACLES();
  ScratchDir scratch;
  const std::string image = scratch.file("flash.img");
  auto volume = openImage(image, options(4u << 20));
  ASSERT_TRUE(volume);
  const uint64_t empty = volume->freeBytes();
  const Bytes data = pattern(30000, 4);

  FatFileWriter discarded;
  ASSERT_EQ(volume->createFile("\\", "GONE.MP3", u"Gone Song.mp3", kDate, kTime, discarded),
            FatStatus::Ok);
  ASSERT_EQ(discarded.write(data.data(), 20000), FatStatus::Ok);
  expectFsckClean(image);  // consistent while the upload is under way
  // Discarding gives back the clusters and takes the name out of the directory, unlike close,
  // which keeps the file.
  EXPECT_EQ(discarded.discard(), FatStatus::Ok);
  EXPECT_EQ(volume->freeBytes(), empty);
  FatEntryInfo info;
  EXPECT_EQ(volume->find("\\", "Gone Song.mp3", info), FatStatus::NotFound);
  std::vector<uint8_t> raw;
  ASSERT_EQ(volume->rawEntries("\\", raw), FatStatus::Ok);
  // "Gone Song.mp3" has exactly 13 characters, which is what one long-name entry holds. The two
  // slots of the file start at bytes 32 and 64, and 0xE5 in the first byte marks a slot as
  // deleted.
  ASSERT_EQ(raw.size(), 3u * 32);  // label, then the long-name entry and short entry, deleted
  EXPECT_EQ(raw[32], 0xE5);
  EXPECT_EQ(raw[64], 0xE5);
  expectFsckClean(image);

  {
    FatFileWriter dropped;  // the link went away mid-file: what arrived stays, consistently
    ASSERT_EQ(volume->createFile("\\", "HALF.MP3", u"", kDate, kTime, dropped), FatStatus::Ok);
    ASSERT_EQ(dropped.write(data.data(), 12345), FatStatus::Ok);
  }
  // The writer was destroyed without close, and the directory entry must still show the full 12345
  // bytes.
  ASSERT_EQ(volume->find("\\", "HALF.MP3", info), FatStatus::Ok);
  EXPECT_EQ(info.size, 12345u);
  expectFsckClean(image);

  // A resumed upload continues at the end.
  FatFileWriter resumed;
  // With 8 KiB clusters, 12345 bytes end 4153 bytes into the second cluster. The writer must first
  // fill up that cluster and only then extend the chain, to four clusters for 30000 bytes.
  ASSERT_EQ(volume->appendFile("\\", "half.mp3", resumed), FatStatus::Ok);
  EXPECT_EQ(resumed.size(), 12345u);
  ASSERT_EQ(resumed.write(data.data() + 12345, data.size() - 12345), FatStatus::Ok);
  resumed.close();
  EXPECT_EQ(readFile(*volume, "\\", "HALF.MP3"), data);
  expectFsckClean(image);
}

// --- The raw listing ------------------------------------------------------------------------

TEST(FatVolume, RawEntriesCarryLongNameEntriesAsWindowsWritesThem) {
  // Without a label the file's entries start at slot 0: three long-name entries, then the short
  // entry at byte 96.
  auto volume = FatVolume::inMemory(options(4u << 20, 0, ""));
  ASSERT_TRUE(volume);
  const std::u16string longName = u"a very long name of a song.mp3";  // 30 characters: 3 entries
  writeFile(*volume, "\\", "A_VERY~1.MP3", longName, pattern(10, 0));
  std::vector<uint8_t> raw;
  ASSERT_EQ(volume->rawEntries("\\", raw), FatStatus::Ok);
  ASSERT_EQ(raw.size(), 4u * 32);
  const uint8_t* shortEntry = &raw[96];
  // The name is stored as 8 + 3 characters without the dot. The time, date and size checked below
  // are little-endian; a size of 10 fits in the first of its four bytes.
  EXPECT_EQ(std::string(shortEntry, shortEntry + 11), "A_VERY~1MP3");
  EXPECT_EQ(shortEntry[11], kFatAttrArchive);
  EXPECT_EQ(shortEntry[22] | shortEntry[23] << 8, kTime);
  EXPECT_EQ(shortEntry[24] | shortEntry[25] << 8, kDate);
  EXPECT_EQ(shortEntry[28], 10);
  uint8_t sum = 0;
  // The standard checksum over the short name: rotate the sum right by one bit, then add the next
  // byte. A sum of 0x01 rotates to 0x80. It is repeated in the long-name entries and ties them to
  // their short entry.
  for (int i = 0; i < 11; ++i) sum = static_cast<uint8_t>((sum >> 1) + (sum << 7) + shortEntry[i]);

  // Where the 13 UTF-16 units of a long-name entry lie: groups of 5, 6 and 2, split by the
  // attribute, type, checksum and first-cluster fields.
  const int offsets[13] = {1, 3, 5, 7, 9, 14, 16, 18, 20, 22, 24, 28, 30};
  std::u16string gathered;
  for (int k = 0; k < 3; ++k) {
    const uint8_t* e = &raw[static_cast<size_t>(k) * 32];
    // The last part of the name is stored first and carries the flag 0x40, so the three entries
    // start with 0x43, 0x02 and 0x01.
    EXPECT_EQ(e[0], (3 - k) | (k == 0 ? 0x40 : 0)) << k;
    EXPECT_EQ(e[11], 0x0F);
    EXPECT_EQ(e[12], 0);
    EXPECT_EQ(e[13], sum);
    EXPECT_EQ(e[26] | e[27] << 8, 0);
  }
  // Walks the entries backwards, because the beginning of the name is in the one next to the short
  // entry.
  for (int k = 2; k >= 0; --k) {
    for (int offset : offsets) {
      const uint8_t* e = &raw[static_cast<size_t>(k) * 32];
      gathered.push_back(static_cast<char16_t>(e[offset] | e[offset + 1] << 8));
    }
  }
  EXPECT_EQ(gathered.substr(0, 30), longName);
  // Three entries have room for 39 units. The name uses 30, a zero ends it at index 30, and the
  // other eight are filled with 0xFFFF.
  EXPECT_EQ(gathered[30], 0x0000);
  for (size_t i = 31; i < gathered.size(); ++i) EXPECT_EQ(gathered[i], 0xFFFF) << i;
}

// --- Names the player makes up --------------------------------------------------------------

TEST(FatVolume, MakesWindowsLikeShortNames) {
  auto volume = FatVolume::inMemory(options(4u << 20));
  ASSERT_TRUE(volume);
  writeFile(*volume, "\\", "MYMUSI~1", u"taken", Bytes{});
  struct Case {
    std::u16string longName;
    std::string expected;
  };
  // Names that only need upper case get no number. Once something is dropped, replaced or cut, a
  // number is added: "photo.jpeg" loses the last letter of its extension, "a+b" gets an underscore
  // for the plus, ".hidden" loses its dot. In "archive.tar.gz" only the last dot separates an
  // extension.
  const Case cases[] = {
      {u"LIVE", "LIVE"},
      {u"readme.txt", "README.TXT"},
      {u"My Music", "MYMUSI~2"},  // ~1 is taken
      {u"archive.tar.gz", "ARCHIV~1.GZ"},
      {u"photo.jpeg", "PHOTO~1.JPE"},
      {u"노래", "__~1"},
      {u"a+b", "A_B~1"},
      {u".hidden", "HIDDEN~1"},
  };
  for (const Case& c : cases) {
    std::string made;
    EXPECT_EQ(volume->makeShortName("\\", c.longName, made), FatStatus::Ok);
    EXPECT_EQ(made, c.expected) << utf16ToUtf8(c.longName);
  }
  std::string made;
  EXPECT_EQ(volume->makeShortName("\\", u"a:b", made), FatStatus::InvalidName);
  EXPECT_EQ(volume->makeShortName("\\", u"..", made), FatStatus::InvalidName);
  // The ten names share the first six letters that remain, so the numbers count up from SAMEPR~1.
  // At 10 the number needs two digits, and the base shrinks to five letters to stay within eight
  // characters.
  for (int i = 1; i <= 10; ++i) {
    ASSERT_EQ(volume->makeDirectory("\\", u"Same Prefix " + utf8ToUtf16(std::to_string(i)), kDate,
                                    kTime, &made),
              FatStatus::Ok);
  }
  EXPECT_EQ(made, "SAMEP~10");
}

// --- Managing the volume --------------------------------------------------------------------

std::vector<std::string> listedNames(const FatVolume& volume, const std::string& path) {
  // Gives the names in directory order, "." and ".." included, which the reorder checks rely on.
  // An entry without a long name shows its short one.
  std::vector<FatEntryInfo> entries;
  EXPECT_EQ(volume.list(path, entries), FatStatus::Ok);
  std::vector<std::string> names;
  for (const FatEntryInfo& e : entries) names.push_back(e.displayName());
  return names;
}

TEST(FatVolume, DeleteRenameReorderAndDirectoriesKeepTheImageClean) {
  REQUIRE_ORACLES();
  ScratchDir scratch;
  const std::string image = scratch.file("card.img");
  // 512-byte clusters: a sub-directory grows after 16 entries.
  auto volume = openImage(image, options(4u << 20, 1));
  ASSERT_TRUE(volume);
  const uint64_t empty = volume->freeBytes();
  ASSERT_EQ(volume->makeDirectory("\\", u"Albums", kDate, kTime), FatStatus::Ok);
  // A name such as "Track number 0.mp3" has 18 characters and takes two long-name entries plus the
  // short one. Twelve files and the two dot entries need 38 slots, so the directory must grow to
  // three clusters of 16.
  for (int i = 0; i < 12; ++i) {
    const std::string n = std::to_string(i);
    writeFile(*volume, "\\Albums", "TRACK" + n + ".MP3",
              u"Track number " + utf8ToUtf16(n) + u".mp3", pattern(700, static_cast<uint8_t>(i)));
  }
  expectFsckClean(image);
  // Twelve tracks plus "." and "..".
  EXPECT_EQ(listedNames(*volume, "\\ALBUMS").size(), 14u);

  EXPECT_EQ(volume->removeDirectory("\\Albums"), FatStatus::NotEmpty);
  EXPECT_EQ(volume->deleteFile("\\", "Albums"), FatStatus::IsADirectory);
  EXPECT_EQ(volume->deleteFile("\\Albums", "track number 3.mp3"), FatStatus::Ok);
  EXPECT_EQ(volume->deleteFile("\\Albums", "track number 3.mp3"), FatStatus::NotFound);

  // The new short name belongs to another track, so the rename is refused and TRACK4.MP3 keeps its
  // name for the next call.
  EXPECT_EQ(volume->rename("\\Albums", "TRACK4.MP3", "TRACK1.MP3", u"x"), FatStatus::NameExists);
  // The new name has 41 characters and needs five slots where the old one had three, so the entry
  // cannot simply be rewritten in place.
  EXPECT_EQ(volume->rename("\\Albums", "TRACK4.MP3", "NEWNAM~1.MP3",
                           u"A much longer new name for track four.mp3"),
            FatStatus::Ok);
  // The file is named by its long name here, and the empty new one leaves it with a short name
  // only.
  EXPECT_EQ(volume->rename("\\Albums", "track number 5.mp3", "FIVE.MP3", u""), FatStatus::Ok);
  EXPECT_EQ(volume->rename("\\", "albums", "RECORDS", u"Records"), FatStatus::Ok);

  // Positions past the end mean last, and position 0 means first after the dot entries. "." and
  // ".." must stay in front and cannot be moved themselves.
  EXPECT_EQ(volume->moveEntry("\\Records", "TRACK0.MP3", 100), FatStatus::Ok);
  EXPECT_EQ(volume->moveEntry("\\Records", "five.mp3", 0), FatStatus::Ok);  // stays after ".."
  EXPECT_EQ(volume->moveEntry("\\Records", "..", 5), FatStatus::InvalidArgument);
  const std::vector<std::string> order = listedNames(*volume, "\\Records");
  ASSERT_EQ(order.size(), 13u);
  EXPECT_EQ(order[0], ".");
  EXPECT_EQ(order[1], "..");
  EXPECT_EQ(order[2], "FIVE.MP3");
  EXPECT_EQ(order[3], "Track number 1.mp3");
  EXPECT_EQ(order.back(), "Track number 0.mp3");
  std::vector<uint8_t> raw;
  ASSERT_EQ(volume->rawEntries("\\Records", raw), FatStatus::Ok);
  // A track was deleted and others were renamed before the moves, yet no slot may still carry the
  // deleted mark.
  for (size_t i = 0; i < raw.size(); i += 32) EXPECT_NE(raw[i], 0xE5) << "compacted";

  expectFsckClean(image);
  const ToolResult listing = runTool(mtoolsCommand("mdir", image, "::/Records"));
  EXPECT_NE(listing.output.find("NEWNAM~1 MP3       700 2003-05-17  13:45  A much longer new "
                                "name for track four.mp3"),
            std::string::npos)
      << listing.output;
  EXPECT_NE(listing.output.find("FIVE     MP3       700"), std::string::npos) << listing.output;
  EXPECT_EQ(listing.output.find("Track number 3.mp3"), std::string::npos) << listing.output;
  // The bare listing prints paths in directory order, so comparing where the names occur compares
  // the order mtools sees. A missing name would give npos, the largest value; since the last
  // position is checked against it, the two comparisons also prove that the others were found.
  const ToolResult all = runTool(mtoolsCommand("mdir", image, "-b ::/Records"));
  const size_t five = all.output.find("/FIVE.MP3");
  const size_t one = all.output.find("/Track number 1.mp3");
  const size_t zero = all.output.find("/Track number 0.mp3");
  EXPECT_NE(zero, std::string::npos) << all.output;
  EXPECT_LT(five, one) << all.output;
  EXPECT_LT(one, zero) << all.output;
  EXPECT_EQ(readFile(*volume, "\\RECORDS", "A much longer new name for track four.mp3"),
            pattern(700, 4));

  std::vector<FatEntryInfo> entries;
  ASSERT_EQ(volume->list("\\Records", entries), FatStatus::Ok);
  // Works on a list taken beforehand, so deleting does not disturb the loop. The dot entries are
  // directories and are skipped; they do not keep the directory from counting as empty.
  for (const FatEntryInfo& e : entries) {
    if (!e.isDirectory()) {
      ASSERT_EQ(volume->deleteFile("\\Records", e.shortName), FatStatus::Ok);
    }
  }
  EXPECT_EQ(volume->removeDirectory("\\Records"), FatStatus::Ok);
  EXPECT_EQ(volume->removeDirectory("\\"), FatStatus::InvalidArgument);
  EXPECT_FALSE(volume->directoryExists("\\Records"));
  // Everything created since the start is gone, including the clusters the directory had grown by,
  // so no cluster may be lost.
  EXPECT_EQ(volume->freeBytes(), empty);
  expectFsckClean(image);
}

TEST(FatVolume, LabelAndFormat) {
  REQUIRE_ORACLES();
  ScratchDir scratch;
  const std::string image = scratch.file("flash.img");
  auto volume = openImage(image, options(4u << 20, 0, ""));
  ASSERT_TRUE(volume);
  EXPECT_EQ(volume->label(), "");
  writeFile(*volume, "\\", "SONG.MP3", u"", pattern(100, 1));  // takes the first root slot
  EXPECT_EQ(volume->setLabel("my player"), FatStatus::Ok);
  EXPECT_EQ(volume->label(), "MY PLAYER");
  // Twelve characters, one more than a label can hold. It is refused, and the checks below still
  // find the earlier label.
  EXPECT_EQ(volume->setLabel("WAY TOO LONG"), FatStatus::InvalidName);
  expectFsckClean(image);
  EXPECT_NE(
      runTool(mtoolsCommand("mdir", image, "::/")).output.find("Volume in drive : is MY PLAYER"),
      std::string::npos);
  std::ifstream in(image, std::ios::binary);
  std::string boot(64, '\0');
  in.read(boot.data(), 64);
  // The label is kept twice: as an entry in the root directory, which mdir showed, and in the boot
  // sector at byte 43, padded with spaces to 11 characters.
  EXPECT_EQ(boot.substr(43, 11), "MY PLAYER  ");

  ASSERT_EQ(volume->format(), FatStatus::Ok);
  EXPECT_EQ(volume->label(), "");
  EXPECT_EQ(volume->freeBytes(), volume->totalBytes());
  EXPECT_EQ(listedNames(*volume, "\\").size(), 0u);
  expectFsckClean(image);
  // The image keeps its contents for the next run.
  writeFile(*volume, "\\", "KEPT.MP3", u"Kept.mp3", pattern(100, 2));
  // Closes the image before it is opened again.
  volume.reset();
  volume = openImage(image, options(16u << 20));
  ASSERT_TRUE(volume);
  // The options ask for 16 MiB, but the image already holds a volume of 4 MiB and must not be
  // formatted anew.
  EXPECT_EQ(volume->volumeBytes(), 4u << 20);
  EXPECT_EQ(readFile(*volume, "\\", "Kept.mp3"), pattern(100, 2));
}

// --- Damaged images -------------------------------------------------------------------------

void patch(const std::string& image, uint64_t offset, const Bytes& bytes) {
  // Opening for both reading and writing keeps the existing contents; opening for writing alone
  // would empty the image.
  std::fstream file(image, std::ios::binary | std::ios::in | std::ios::out);
  file.seekp(static_cast<std::streamoff>(offset));
  file.write(reinterpret_cast<const char*>(bytes.data()),
             static_cast<std::streamsize>(bytes.size()));
}

TEST(FatVolume, DamagedImagesFailCleanly) {
  ScratchDir scratch;
  const std::string image = scratch.file("bad.img");
  const FatFormatOptions o = options(16u << 20, 4, "");  // FAT16, 2 KiB clusters
  {
    auto volume = openImage(image, o);
    ASSERT_TRUE(volume);
    // 6000 bytes need three clusters of 2048, and numbering starts at 2. The patches below depend
    // on this order of creation, for the cluster numbers as well as the root slots.
    writeFile(*volume, "\\", "LOOP.BIN", u"", pattern(6000, 1));  // clusters 2, 3, 4
    ASSERT_EQ(volume->makeDirectory("\\", u"DIR", kDate, kTime), FatStatus::Ok);  // cluster 5
    writeFile(*volume, "\\", "HUGE.BIN", u"", pattern(10, 1));
    writeFile(*volume, "\\", "WILD.BIN", u"", pattern(10, 1));
  }
  const Bytes boot = ScratchDir::read(image);
  const uint64_t fat = 512;
  // Bytes 22 and 23 of the boot sector give the sectors per FAT. The root directory follows the
  // boot sector and two FATs: with 32 sectors per FAT it would start at 512 * 65 = 33280.
  const uint64_t root = 512 * (1 + 2 * uint64_t{static_cast<uint16_t>(boot[22] | boot[23] << 8)});
  // A FAT16 entry takes two bytes, so the entry of cluster 4 is at byte 512 + 8 = 520. It held the
  // end mark and now leads back to cluster 2.
  patch(image, fat + 2 * 4, {0x02, 0x00});            // LOOP.BIN: 2 → 3 → 4 → 2 …
  patch(image, fat + 2 * 5, {0x05, 0x00});            // DIR's chain points at itself
  // Slots are 32 bytes long. LOOP.BIN, DIR, HUGE.BIN and WILD.BIN take slots 0 to 3, as there is
  // no label; the size is at byte 28 of a slot and the first cluster at byte 26.
  patch(image, root + 2 * 32 + 28, {0, 0, 0, 0x7F});  // HUGE.BIN: 2 GiB on a 16 MiB volume
  patch(image, root + 3 * 32 + 26, {0xF0, 0xFF});     // WILD.BIN: first cluster 0xFFF0

  auto volume = openImage(image, o);
  ASSERT_TRUE(volume);
  ASSERT_TRUE(volume->usable());
  FatFileReader reader;
  ASSERT_EQ(volume->openFile("\\", "LOOP.BIN", reader), FatStatus::Ok);
  Bytes buffer(100000);
  EXPECT_EQ(reader.read(buffer.data(), buffer.size()), 6000u);  // the size bounds the walk
  EXPECT_EQ(volume->openFile("\\", "HUGE.BIN", reader), FatStatus::Corrupt);
  EXPECT_EQ(volume->openFile("\\", "WILD.BIN", reader), FatStatus::Corrupt);
  std::vector<FatEntryInfo> entries;
  // A directory has no size of its own to stop at, so the loop in its chain has to be noticed and
  // reported.
  EXPECT_EQ(volume->list("\\DIR", entries), FatStatus::Corrupt);
  FatFileWriter writer;
  EXPECT_EQ(volume->createFile("\\DIR", "X.MP3", u"", kDate, kTime, writer), FatStatus::Corrupt);
  const uint64_t freeBefore = volume->freeBytes();
  EXPECT_EQ(volume->deleteFile("\\", "LOOP.BIN"), FatStatus::Ok);  // frees each cluster once
  // The chain runs 2, 3, 4 and back to 2, and must give back three clusters, 6144 bytes.
  EXPECT_EQ(volume->freeBytes(), freeBefore + 3 * 2048);
  EXPECT_EQ(volume->deleteFile("\\", "WILD.BIN"), FatStatus::Ok);
  // The first cluster of WILD.BIN lies outside the volume, so deleting it removes the entry and
  // frees nothing.
  EXPECT_EQ(volume->freeBytes(), freeBefore + 3 * 2048);

  // A boot sector that describes no volume, or more sectors than the image holds.
  for (const Bytes& damage : {Bytes(512, 0x5A), Bytes{0xFF, 0xFF, 0xFF, 0x7F}}) {
    patch(image, damage.size() == 512 ? 0 : 32, damage);
    patch(image, 19, {0, 0});
    volume = openImage(image, o);
    // A damaged image still opens: only usable() and the status of later calls tell, and format()
    // must be able to bring the volume back at the size given in the options.
    ASSERT_TRUE(volume);
    EXPECT_FALSE(volume->usable());
    EXPECT_EQ(volume->fatBits(), 0);
    EXPECT_EQ(volume->list("\\", entries), FatStatus::Unusable);
    EXPECT_EQ(volume->createFile("\\", "X.MP3", u"", kDate, kTime, writer), FatStatus::Unusable);
    ASSERT_EQ(volume->format(), FatStatus::Ok);
    EXPECT_TRUE(volume->usable());
    EXPECT_EQ(volume->volumeBytes(), 16u << 20);
    if (haveOracles()) expectFsckClean(image);
  }
}

// Every operation on an image whose tables and directories are scrambled ends, and what it reports
// stays within the volume.
void walk(FatVolume& volume, const std::string& path, int depth) {
  std::vector<FatEntryInfo> entries;
  // A damaged directory entry can lead back to one of its parents, so the depth is limited to keep
  // the walk itself from going round for ever.
  if (depth > 4 || volume.list(path, entries) != FatStatus::Ok) return;
  for (const FatEntryInfo& e : entries) {
    if (e.isVolumeLabel() || e.shortName == "." || e.shortName == "..") continue;
    if (e.isDirectory()) {
      walk(volume, path + "\\" + e.shortName, depth + 1);
      continue;
    }
    FatFileReader reader;
    if (volume.openFile(path, e.shortName, reader) == FatStatus::Ok) {
      Bytes buffer(64 * 1024);
      size_t total = 0;
      while (size_t got = reader.read(buffer.data(), buffer.size())) total += got;
      // However the chain is damaged, the size in the entry bounds what a reader returns.
      EXPECT_LE(total, e.size);
    }
    // The results of these changes are ignored on purpose: with damaged tables either outcome will
    // do, as long as the calls return. If the rename fails, the next two calls may find no such
    // file.
    volume.rename(path, e.shortName, "RENAMED.X", u"renamed after damage");
    volume.moveEntry(path, "RENAMED.X", 0);
    volume.deleteFile(path, "RENAMED.X");
  }
  FatFileWriter writer;
  if (volume.createFile(path, "NEW.BIN", u"new after damage", kDate, kTime, writer) ==
      FatStatus::Ok) {
    const Bytes data = pattern(5000, 3);
    writer.write(data.data(), data.size());
  }
  volume.makeDirectory(path, u"New Directory", kDate, kTime);
  // Holds for whatever the calls above did: freeing a cluster twice or counting one outside the
  // volume could push the free space past the total.
  EXPECT_LE(volume.freeBytes(), volume.totalBytes());
}

TEST(FatVolume, ScrambledImagesNeverHangOrOverrun) {
  ScratchDir scratch;
  const std::string image = scratch.file("scrambled.img");
  const FatFormatOptions o = options(2u << 20, 1, "");  // 512-byte clusters: long chains
  uint32_t seed = 12345;
  // A small generator with a fixed start value, so a run can be repeated while the rounds still
  // differ, as the seed carries on between them. It takes bits 16 to 23 because the lowest bits of
  // such a generator repeat quickly.
  auto next = [&seed] {
    seed = seed * 1103515245u + 12345u;
    return static_cast<uint8_t>(seed >> 16);
  };
  for (int round = 0; round < 12; ++round) {
    // Without this the next open would find the scrambled volume of the previous round instead of
    // making a new one.
    std::filesystem::remove(image);
    {
      auto volume = openImage(image, o);
      ASSERT_TRUE(volume);
      ASSERT_EQ(volume->makeDirectory("\\", u"Sub Directory", kDate, kTime), FatStatus::Ok);
      for (int i = 0; i < 6; ++i) {
        // Files alternate between the root and the sub-directory. Their sizes run from 0 to 7500
        // bytes, which is 15 clusters of 512, so there are empty files as well as chains to
        // damage.
        writeFile(*volume, i % 2 ? "\\Sub Directory" : "\\", "F" + std::to_string(i) + ".BIN",
                  u"File with a long name " + utf8ToUtf16(std::to_string(i)),
                  pattern(1500 * static_cast<size_t>(i), 1));
      }
    }
    // Scramble some bytes of the FATs, the root directory and the first data clusters.
    const Bytes boot = ScratchDir::read(image);
    // The end of the area to scramble: boot sector, two FATs, 512 root entries of 32 bytes and the
    // first 40 data sectors, where the sub-directory and the first files lie.
    const uint64_t metadata =
        512 * (1 + 2 * uint64_t{static_cast<uint16_t>(boot[22] | boot[23] << 8)}) + 512 * 32 +
        512 * 40;
    for (int k = 0; k < 200; ++k) {
      // Offsets start at 512, so the boot sector stays intact. Otherwise the volume could be
      // unusable from the start, and the calls would return before reaching the damaged tables.
      const uint64_t at = 512 + (uint64_t{next()} << 8 | next()) % (metadata - 512);
      patch(image, at, {next()});
    }
    auto volume = openImage(image, o);
    ASSERT_TRUE(volume);
    walk(*volume, "", 0);
    // Tries the sub-directory directly as well, in case the walk from the root did not reach it.
    // If its entry was destroyed, the listing fails and the walk returns at once.
    walk(*volume, "\\Sub Directory", 1);
  }
}

}  // namespace
}  // namespace plyrsim
