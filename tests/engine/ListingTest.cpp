// Listing the simulated player's memories: root and path listings, the change-directory models,
// the link check, restarts after zero replies, and files written by mtools.

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "LinkCase.h"
#include "SimRig.h"
#include "link/ErrorCodes.h"
#include "platform/EnvGuard.h"
#include "platform/Messages.h"

using namespace plyrlink;
using plyrsim::Memory;
using plyrtest::LinkCase;
using plyrtest::SimRig;

namespace {

// ASSERT_EQ leaves only this helper when the connection fails, and the calling test runs on. The
// link kind is set first so that base_Connect already uses it.
void connect(SimRig& rig, int linkKind) {
  rig.engine->LinkKind = linkKind;
  ASSERT_EQ(rig.engine->base_Connect(), 1);
}

// Fills the file with size bytes of 0x5A, so that a listing can be checked by length alone. Like
// connect, a failed assertion here ends the helper and not the test.
void putFile(plyrsim::FatVolume& volume, std::string_view dir, std::string_view shortName,
             std::u16string_view longName, size_t size, uint16_t date = 0, uint16_t time = 0) {
  plyrsim::FatFileWriter writer;
  ASSERT_EQ(volume.createFile(dir, shortName, longName, date, time, writer),
            plyrsim::FatStatus::Ok);
  const std::vector<uint8_t> bytes(size, 0x5A);
  ASSERT_EQ(writer.write(bytes.data(), bytes.size()), plyrsim::FatStatus::Ok);
  writer.close();
}

// A card with a long-named song, a file without extension and a directory holding one song.
void fillCard(SimRig& rig) {
  // The order of creation matters: tests read index 0 as the song, 1 as README and 2 as MUSIC. The
  // root and \MUSIC both list three entries, since the latter holds ".", ".." and LIVE.MP3, so a
  // count of 3 does not tell which directory was listed.
  plyrsim::FatVolume& card = rig.memory(Memory::Card);
  putFile(card, "\\", "MYSONG~1.MP3", u"My Song.mp3", 5000, plyrsim::fatDate(2003, 1, 1),
          plyrsim::fatTime(9, 5, 6));
  putFile(card, "\\", "README", u"", 10);
  ASSERT_EQ(card.makeDirectory("\\", u"MUSIC", 0, 0), plyrsim::FatStatus::Ok);
  putFile(card, "\\MUSIC", "LIVE.MP3", u"", 777);
}

// The commands the player took whose bytes 4 and 5 are memory and command.
int countCommands(const SimRig& rig, uint8_t memory, uint8_t command) {
  // In a frame, bytes 1 and 2 hold a length that counts from the colon to the closing dot. A link
  // check has no memory byte: its 'L' stands at byte 4 and its argument at byte 5, so ('L', 4)
  // counts link checks with argument 4.
  int n = 0;
  for (const auto& c : rig.sim.player.commands()) {
    // The size test comes first so that bytes 4 and 5 are read only when they exist; the
    // comparison adds 0 or 1.
    n += c.size() > 5 && c[0] == '#' && c[4] == memory && c[5] == command;
  }
  return n;
}

class RootListing : public ::testing::TestWithParam<LinkCase> {};

TEST_P(RootListing, ListsTheCardsRootDirectory) {
  SimRig rig("QX-48V", GetParam().driverManaged);
  fillCard(rig);
  connect(rig, GetParam().kind);
  PlayerEngine& e = *rig.engine;
  // The first reported error is printed on failure; the empty check keeps errors[0] from being
  // read when nothing was reported.
  ASSERT_EQ(e.base_ListRootDir(1), 1) << (rig.seen.errors.empty() ? "" : rig.seen.errors[0].second);

  const FileList& list = e.fileList(1);
  ASSERT_EQ(list.count, 3);
  EXPECT_EQ(e.base_GetShortName(1, 0), "MYSONG~1.MP3");
  EXPECT_EQ(e.base_GetLongName(1, 0), "My Song.mp3");
  EXPECT_EQ(e.base_GetFileSize(1, 0), 5000u);
  uint16_t a, b, c;
  ASSERT_EQ(e.base_GetFileDate(1, 0, a, b, c), 1);
  EXPECT_EQ(std::vector<int>({a, b, c}), std::vector<int>({2003, 1, 1}));
  ASSERT_EQ(e.base_GetFileTime(1, 0, a, b, c), 1);
  // FAT keeps seconds in steps of two, so only an even value such as the 6 written by fillCard
  // comes back unchanged.
  EXPECT_EQ(std::vector<int>({a, b, c}), std::vector<int>({9, 5, 6}));
  EXPECT_EQ(e.base_GetLongName(1, 1), "README");
  EXPECT_EQ(e.base_GetFileSize(1, 1), 10u);
  EXPECT_EQ(e.base_GetShortName(1, 2), "MUSIC");
  // 0x10 is the directory bit of a FAT attribute byte; the mask ignores other bits that may be
  // set.
  EXPECT_EQ(list.entries[2].attribute & 0x10, 0x10);

  plyrsim::FatVolume& card = rig.memory(Memory::Card);
  EXPECT_EQ(list.freeSpace, card.freeBytes());
  EXPECT_EQ(list.totalSpace, card.totalBytes());
  std::vector<uint8_t> raw;
  ASSERT_EQ(card.rawEntries("\\", raw), plyrsim::FatStatus::Ok);
  // rootLength covers the directory entries alone, long-name entries included, so it is compared
  // with the raw bytes of the root and not with the number of files.
  EXPECT_EQ(e.listing(kCardMemory).rootLength, raw.size());
  EXPECT_EQ(e.AtRoot, 1);
  EXPECT_EQ(e.CurrentDir, "\\");
  EXPECT_EQ(rig.seen.messages.back(), "Ready...");
  EXPECT_TRUE(rig.seen.errors.empty());
  // The internal memory's list is left alone.
  EXPECT_EQ(e.fileList(2).count, 0);
  // Only the parallel port checks the link first.
  EXPECT_EQ(countCommands(rig, 'L', 4), GetParam().kind == kLinkUsb ? 0 : 1);
}

// ECP runs twice, with and without a driver. The suffix that linkCaseName adds keeps the two names
// distinct, which googletest requires.
INSTANTIATE_TEST_SUITE_P(Links, RootListing,
                         ::testing::Values(LinkCase{kLinkUsb, true}, LinkCase{kLinkEcp, true},
                                           LinkCase{kLinkEcp, false}, LinkCase{kLinkByte, false}),
                         plyrtest::linkCaseName);

TEST(Listing, InternalMemoryAsksTheStatusFirst) {
  SimRig rig("QX-48V");
  putFile(rig.memory(Memory::Internal), "\\", "A.MP3", u"", 1);
  connect(rig, kLinkUsb);
  ASSERT_EQ(rig.engine->base_ListRootDir(2), 1);
  // This has to stay a reference to the player's own log: the checks after the refresh read the
  // new frames through it.
  const auto& commands = rig.sim.player.commands();
  ASSERT_GE(commands.size(), 3u);
  // Used only before the next listing, because a growing log may move its frames and leave this
  // reference dangling.
  const auto& status = commands[commands.size() - 3];
  EXPECT_EQ(status, (std::vector<uint8_t>{'#', 0, 4, ':', 0x90, 'S', '.'}));
  EXPECT_EQ(commands[commands.size() - 2], (std::vector<uint8_t>{'#', 0, 4, ':', 'M', 'G', '.'}));
  EXPECT_EQ(commands.back(), (std::vector<uint8_t>{'#', 0, 3, ':', 'F', '.'}));
  EXPECT_EQ(rig.engine->fileList(2).count, 1);

  // A refresh of the root asks no status.
  ASSERT_EQ(rig.engine->RefreshRootDir(2), 1);
  EXPECT_EQ(commands[commands.size() - 2], (std::vector<uint8_t>{'#', 0, 4, ':', 'M', 'G', '.'}));
  // The first listing ended with status, 'G', 'F'. The refresh adds 'G' and 'F', so the third
  // frame from the end is the 'F' of the first listing, which proves that no status request came
  // in between.
  EXPECT_EQ(commands[commands.size() - 3], (std::vector<uint8_t>{'#', 0, 3, ':', 'F', '.'}));
  // The model does ask for the status before a listing, so its absence above is due to the refresh
  // and not to the model.
  EXPECT_TRUE(rig.engine->model.asksStatusBeforeListing);
}

TEST(Listing, PathListingModel) {
  SimRig rig("KLB");
  fillCard(rig);
  connect(rig, kLinkUsb);
  PlayerEngine& e = *rig.engine;
  // The blanks around the path are dropped before it is sent and stored. The length byte 10 counts
  // the colon, 'S', 'g', the six characters of \MUSIC and the dot.
  ASSERT_EQ(e.base_ListDir(1, " \\MUSIC "), 1);
  EXPECT_EQ(rig.sim.player.commands()[rig.sim.player.commands().size() - 2],
            (std::vector<uint8_t>{'#', 0, 10, ':', 'S', 'g', '\\', 'M', 'U', 'S', 'I', 'C', '.'}));
  ASSERT_EQ(e.fileList(1).count, 3);
  EXPECT_EQ(e.base_GetShortName(1, 0), ".");
  EXPECT_EQ(e.base_GetShortName(1, 1), "..");
  EXPECT_EQ(e.base_GetShortName(1, 2), "LIVE.MP3");
  EXPECT_EQ(e.base_GetFileSize(1, 2), 777u);
  EXPECT_EQ(e.AtRoot, 0);
  EXPECT_EQ(e.CurrentDir, "\\MUSIC");

  ASSERT_EQ(e.RefreshCurrentDir(1), 1);
  // One 'g' request from the first listing and one from the refresh: the refresh sends the path
  // again instead of listing the root.
  EXPECT_EQ(countCommands(rig, 'S', 'g'), 2);
  EXPECT_EQ(e.fileList(1).count, 3);

  // Once trimmed, this is the root, which is asked for with 'G' and no path even on a model that
  // lists paths.
  ASSERT_EQ(e.base_ListDir(1, "  \\  "), 1);
  EXPECT_EQ(countCommands(rig, 'S', 'G'), 1);
  EXPECT_EQ(e.fileList(1).count, 3);  // MYSONG~1.MP3, README, MUSIC
  EXPECT_EQ(e.AtRoot, 1);
  EXPECT_EQ(e.CurrentDir, "\\");

  // A directory the player does not have: its refusal fails the listing and empties the list.
  EXPECT_EQ(e.base_ListDir(1, "\\NOWHERE"), 0);
  EXPECT_EQ(rig.seen.errorCodes(), std::vector<int>{73});
  EXPECT_EQ(e.fileList(1).count, 0);
}

TEST(Listing, ModelsWithoutPathListingListTheRoot) {
  SimRig rig("QX-RA");
  fillCard(rig);
  connect(rig, kLinkUsb);
  // The call succeeds although the path was not used, so the result alone does not tell a caller
  // what was listed; CurrentDir does.
  ASSERT_EQ(rig.engine->base_ListDir(1, "\\MUSIC"), 1);
  EXPECT_EQ(countCommands(rig, 'S', 'g'), 0);
  EXPECT_EQ(rig.engine->base_GetLongName(1, 0), "My Song.mp3");
  EXPECT_EQ(rig.engine->CurrentDir, "\\");
}

TEST(Listing, ChangeDirectoryModel) {
  SimRig rig("QX-48V");
  fillCard(rig);
  connect(rig, kLinkUsb);
  PlayerEngine& e = *rig.engine;
  ASSERT_EQ(e.base_ListSubDir(1, "\\music\\"), 1);
  // The path goes out in upper case and without its closing backslash. The 6 before it is its
  // length, and the frame length 11 is one more than for a path listing because of that byte.
  const std::vector<uint8_t> changeDir = {'#',  0,   11,  ':', 'S', 0xE2, 6,
                                          '\\', 'M', 'U', 'S', 'I', 'C',  '.'};
  const auto& commands = rig.sim.player.commands();
  EXPECT_EQ(std::count(commands.begin(), commands.end(), changeDir), 1);
  EXPECT_EQ(rig.sim.player.currentDirectory(Memory::Card), "\\MUSIC");
  ASSERT_EQ(e.fileList(1).count, 3);
  EXPECT_EQ(e.base_GetShortName(1, 2), "LIVE.MP3");
  // With this model AtRoot stays 1 while the player is in \MUSIC, and CurrentDir keeps the
  // caller's spelling. After a path listing AtRoot is 0, so it cannot be read the same way for
  // both kinds of model.
  EXPECT_EQ(e.AtRoot, 1);
  EXPECT_EQ(e.CurrentDir, "\\music\\");

  EXPECT_EQ(e.base_ChangeDir(1, "\\NOWHERE\\X"), 0);
  EXPECT_EQ(rig.seen.errorCodes(), std::vector<int>{35});
  EXPECT_EQ(rig.seen.errors[0].second, messageText(1190));

  rig.seen.errors.clear();
  // This clears the engine's own note of the card, not the player's state. The engine then refuses
  // with 51 by itself, which the unchanged number of frames shows.
  e.process().cardPresent = false;
  const size_t sent = commands.size();
  EXPECT_EQ(e.base_ChangeDir(1, "\\MUSIC\\X"), 0);
  EXPECT_EQ(rig.seen.errorCodes(), std::vector<int>{51});
  EXPECT_EQ(commands.size(), sent);
}

TEST(Listing, LinkCheckOnTheParallelPort) {
  SimRig rig("WRT-K450");  // no status request: the link check tells write protection
  fillCard(rig);
  connect(rig, kLinkEcp);
  PlayerEngine& e = *rig.engine;
  // Set after connecting, so the engine has to learn of it during the listing.
  rig.state().cardWriteProtected = true;
  ASSERT_EQ(e.base_ListRootDir(1), 1);
  EXPECT_TRUE(e.WriteProtected);
  EXPECT_EQ(countCommands(rig, 'L', 4), 1);

  rig.state().cardWriteProtected = false;
  rig.state().cardPresent = false;
  EXPECT_EQ(e.base_ListRootDir(1), 0);
  EXPECT_EQ(rig.seen.errorCodes(), std::vector<int>{51});
  // The failed check still updates the flag: it no longer holds the value from the first listing.
  EXPECT_FALSE(e.WriteProtected);
  // Still the one request of the first listing; the second ended at the link check. A missing card
  // does not stop the internal memory from being listed, as the next line shows.
  EXPECT_EQ(countCommands(rig, 'S', 'G'), 1);
  EXPECT_EQ(e.base_ListRootDir(2), 1);

  rig.seen.errors.clear();
  rig.state().busy = true;
  EXPECT_EQ(e.base_ListRootDir(2), 0);
  EXPECT_EQ(rig.seen.errorCodes(), std::vector<int>{56});
}

TEST(Listing, FetchStatusAndLinkCheckAnswers) {
  SimRig rig("WRT-K450");
  connect(rig, kLinkEcp);
  PlayerEngine& e = *rig.engine;
  EXPECT_EQ(e.FetchStatus(1), 1);  // card in place
  EXPECT_EQ(rig.sim.player.commands().back(), (std::vector<uint8_t>{'#', 0, 3, ':', 'F', '.'}));
  rig.state().memoryChanged = true;
  EXPECT_EQ(e.FetchStatus(2), 0);
  // The second argument is sent as it is, as the byte after 'L'. A changed memory makes both calls
  // fail with 32, one report each.
  EXPECT_EQ(e.CheckLink(2, 7), 0);
  EXPECT_EQ(rig.sim.player.commands().back(), (std::vector<uint8_t>{'#', 0, 4, ':', 'L', 7, '.'}));
  EXPECT_EQ(rig.seen.errorCodes(), (std::vector<int>{32, 32}));
  rig.seen.errors.clear();
  rig.state().memoryChanged = false;
  // The reply ends in '!' where a frame has its dot. A malformed answer and no answer at all give
  // the same code, 9.
  rig.sim.player.faults().replyOverride = {'#', 0, 3, ':', 0, '!'};
  EXPECT_EQ(e.FetchStatus(1), 0);
  rig.sim.player.faults().noAnswer = true;
  EXPECT_EQ(e.FetchStatus(1), 0);
  EXPECT_EQ(rig.seen.errorCodes(), (std::vector<int>{9, 9}));
  // A silent player: the quiet link check reports once, after its three attempts.
  rig.seen.errors.clear();
  // noAnswer is still set from above, so each of the attempts goes unanswered.
  const size_t sent = rig.sim.player.commands().size();
  EXPECT_EQ(e.CheckLink(1, 4), 0);
  EXPECT_EQ(rig.sim.player.commands().size() - sent, 3u);
  EXPECT_EQ(rig.seen.errorCodes(), std::vector<int>{60});

  // On USB the check is skipped.
  SimRig usb("QX-48V");
  connect(usb, kLinkUsb);
  const size_t before = usb.sim.player.commands().size();
  EXPECT_EQ(usb.engine->CheckLink(1, 4), 1);
  EXPECT_EQ(usb.sim.player.commands().size(), before);
}

TEST(Listing, UnusableCardIsNotAsked) {
  SimRig rig("QX-48V");
  connect(rig, kLinkUsb);
  // The mark is in the engine's state while the simulated player still has its card, so the
  // refusal must come before any frame is sent.
  rig.engine->process().cardUnusable = true;
  const size_t sent = rig.sim.player.commands().size();
  EXPECT_EQ(rig.engine->base_ListRootDir(1), 0);
  EXPECT_EQ(rig.seen.errorCodes(), std::vector<int>{123});
  EXPECT_EQ(rig.seen.errors[0].second, messageText(1180));
  EXPECT_EQ(rig.sim.player.commands().size(), sent);
}

// Notifications that make the player answer with zeros at a chosen step of each listing.
struct ZeroReplies : plyrtest::Recorded {
  SimRig* rig = nullptr;
  std::string atMessage;  // the progress message after which the next reply is zeros
  size_t length = 0;
  int times = 0;  // how many listings get zeros; -1: all
  void onMessage(const std::string& text) override {
    Recorded::onMessage(text);
    if (text == atMessage && times != 0) {
      // The message comes before the request it announces, so the override set here replaces the
      // answer to that request.
      rig->sim.player.faults().replyOverride.assign(length, 0);
      // With times at 1, the first match lowers it to 0 and the restarted pass gets real answers.
      // A value of -1 is never lowered, so every pass gets zeros.
      if (times > 0) --times;
    }
  }
};

struct ZeroCase {
  const char* what;
  const char* model;
  int message;  // 1052: the nine-byte reply; 1136: the listing data
  bool pathListing;
  const char* dir() const { return pathListing ? "\\MUSIC" : "\\"; }
  uint8_t command() const { return pathListing ? 'g' : 'G'; }
};

const ZeroCase kZeroCases[] = {
    {"nine zero bytes", "QX-48V", 1052, false},
    {"all-zero data", "QX-48V", 1136, false},
    {"nine zero bytes, path listing", "KLB", 1052, true},
};

// Lists the case's directory of a filled card over USB while the player answers with zeros at
// the case's step in the first `times` passes (-1: all of them); the listing's result.
int listWithZeros(SimRig& rig, const ZeroCase& c, int times, ZeroReplies& zeros) {
  fillCard(rig);
  connect(rig, kLinkUsb);
  std::vector<uint8_t> raw;
  rig.memory(Memory::Card).rawEntries(c.dir(), raw);
  zeros.rig = &rig;
  zeros.atMessage = messageText(c.message);
  // The zeros must be as long as the reply they replace: nine bytes for the short one, or the
  // directory entries plus nine bytes, eight of which are the total and free space.
  zeros.length = c.message == 1052 ? 9 : raw.size() + 9;
  zeros.times = times;
  // Installed after connecting, so zeros sees only the listing. Errors are recorded there from now
  // on, and the tests read zeros.errors instead of rig.seen.
  rig.engine->setNotifications(&zeros);
  return rig.engine->base_ListDir(1, c.dir());
}

TEST(Listing, ZeroRepliesRestartTheListing) {
  for (const ZeroCase& c : kZeroCases) {
    SCOPED_TRACE(c.what);
    SimRig rig(c.model);
    ZeroReplies zeros;
    ASSERT_EQ(listWithZeros(rig, c, 1, zeros), 1);
    EXPECT_EQ(countCommands(rig, 'S', c.command()), 2);
    // Three fits each case: the root holds three entries, and \MUSIC holds its song and the two
    // dot entries.
    EXPECT_EQ(rig.engine->fileList(1).count, 3);
    EXPECT_TRUE(zeros.errors.empty());
  }
}

TEST(Listing, EndlessZeroRepliesFailAfterAFewRestarts) {
  for (const ZeroCase& c : kZeroCases) {
    SCOPED_TRACE(c.what);
    SimRig rig(c.model);
    ZeroReplies zeros;
    EXPECT_EQ(listWithZeros(rig, c, -1, zeros), 0);
    EXPECT_EQ(countCommands(rig, 'S', c.command()), 4);  // the first pass and three restarts
    // The restarts report nothing; a single error follows when the last pass has failed too.
    ASSERT_EQ(zeros.errorCodes(), std::vector<int>{73});
    EXPECT_EQ(zeros.errors[0].second, messageText(1031));
    EXPECT_EQ(rig.engine->fileList(1).count, 0);
  }
}

TEST(Listing, MalformedListingRepliesAreRefused) {
  struct Case {
    const char* what;
    // The first two replies differ from the request's 'S', 'G' in one byte and announce 8 bytes,
    // just enough for two 32-bit space figures, so only the echo is wrong. The third echoes
    // correctly but announces 4.
    std::vector<uint8_t> reply;
    int code;
  } cases[] = {
      {"wrong command echoed", {'#', 0, 6, ':', 'S', 'g', 0, 8, '.'}, 73},
      {"wrong memory echoed", {'#', 0, 6, ':', 'M', 'G', 0, 8, '.'}, 73},
      {"data too short for the space figures", {'#', 0, 6, ':', 'S', 'G', 0, 4, '.'}, 27},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SimRig rig("QX-48V");
    connect(rig, kLinkUsb);
    // A made-up count, so that the 0 expected below shows that the refusal emptied the list.
    rig.engine->fileList(1).count = 5;
    // The reply replaces the player's answer to the request that follows this progress message.
    struct Hook : plyrtest::Recorded {
      SimRig* rig;
      std::vector<uint8_t> reply;
      void onMessage(const std::string& text) override {
        Recorded::onMessage(text);
        if (text == messageText(1052)) rig->sim.player.faults().replyOverride = reply;
      }
    } hook;
    hook.rig = &rig;
    hook.reply = c.reply;
    rig.engine->setNotifications(&hook);
    EXPECT_EQ(rig.engine->base_ListRootDir(1), 0);
    EXPECT_EQ(hook.errorCodes(), std::vector<int>{c.code});
    EXPECT_EQ(rig.engine->fileList(1).count, 0);
  }
}

// Runs a shell command with the environment mtools needs; false when it fails.
bool run(const std::string& command) {
  // The variables apply only to the first command of the string, so pass one simple command, not a
  // pipeline. UTC keeps the times of touch and mcopy equal, and the UTF-8 locale lets mcopy read
  // the accented name.
  const std::string full =
      "MTOOLS_SKIP_CHECK=1 LC_ALL=C.UTF-8 TZ=UTC " + command + " >/dev/null 2>&1";
  return std::system(full.c_str()) == 0;
}

TEST(Listing, FilesWrittenByMtoolsAreListedAsWritten) {
  if (!run("command -v mcopy")) GTEST_SKIP() << "mtools (mcopy) is not installed";
  test::EnvGuard env;
  // Long names are expected in this code page: the é of the second file is C3 A9 in UTF-8 and the
  // single byte E9 in the list.
  env.set("PLYRLINK_CODEPAGE", "CP1252");
  env.set("TZ", "UTC");

  // A card image made and formatted by the simulator, then filled by mcopy.
  std::string image;
  // The process id keeps test processes that run at the same time out of each other's directory.
  const std::filesystem::path work =
      std::filesystem::temp_directory_path() / ("plyrlink-mtools-" + std::to_string(::getpid()));
  std::filesystem::create_directories(work);
  {
    SimRig maker("QX-48V", true, plyrtest::Memories::ImageFiles);
    maker.memory(Memory::Card);
    std::filesystem::copy_file(maker.imagePath(Memory::Card), work / "card.img");
  }
  struct Source {
    std::string name;  // UTF-8
    size_t size;
    std::string expectedLongName;  // CP1252
  } sources[] = {
      {"A rather long file name.mp3", 12345, "A rather long file name.mp3"},
      {"Caf\xc3\xa9 au lait.wma", 700, "Caf\xe9 au lait.wma"},
      {"TINY.TXT", 3, "TINY.TXT"},
  };
  for (const Source& s : sources) {
    const std::filesystem::path file = work / s.name;
    std::ofstream(file, std::ios::binary) << std::string(s.size, 'x');
    // The seconds are even because FAT stores them in steps of two. mcopy needs -m below to carry
    // this time over instead of using the current one.
    ASSERT_TRUE(run("touch -d '2004-05-06 07:08:10' '" + file.string() + "'"));
    ASSERT_TRUE(run("mcopy -m -i '" + (work / "card.img").string() + "' '" + file.string() +
                    "' '::/" + s.name + "'"))
        << s.name;
  }

  SimRig rig("QX-48V", true, plyrtest::Memories::ImageFiles);
  // copy_file without options fails if the target exists, so this comes before anything asks this
  // rig for its card memory, and before connecting so that the player finds the filled image.
  std::filesystem::copy_file(work / "card.img", rig.imagePath(Memory::Card));
  std::filesystem::remove_all(work);
  connect(rig, kLinkUsb);
  ASSERT_EQ(rig.engine->base_ListRootDir(1), 1);
  PlayerEngine& e = *rig.engine;
  ASSERT_EQ(e.fileList(1).count, 3);
  // Each file was copied by its own mcopy call into an empty root, so the entries stand in the
  // order of sources.
  for (int i = 0; i < 3; ++i) {
    SCOPED_TRACE(sources[i].name);
    EXPECT_EQ(e.base_GetLongName(1, i), sources[i].expectedLongName);
    EXPECT_EQ(e.base_GetFileSize(1, i), sources[i].size);
    uint16_t a, b, c;
    ASSERT_EQ(e.base_GetFileDate(1, i, a, b, c), 1);
    EXPECT_EQ(std::vector<int>({a, b, c}), std::vector<int>({2004, 5, 6}));
    ASSERT_EQ(e.base_GetFileTime(1, i, a, b, c), 1);
    EXPECT_EQ(std::vector<int>({a, b, c}), std::vector<int>({7, 8, 10}));
  }
  // This name already fits the 8.3 form in upper case, so its short name is the name itself. The
  // short names mtools makes up for the other two are not checked.
  EXPECT_EQ(e.base_GetShortName(1, 2), "TINY.TXT");
}

}  // namespace
