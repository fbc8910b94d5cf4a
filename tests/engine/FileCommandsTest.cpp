// Deleting, replacing (reordering), making and removing directories against the simulated
// player: the frames sent, the player's refusals, write protection, the models without
// directories, and after each change the image checked with fsck.fat and mtools.

#include <gtest/gtest.h>

#include <algorithm>

#include "FileRig.h"
#include "LinkCase.h"
#include "ScratchDir.h"
#include "platform/Messages.h"

using namespace plyrlink;
using plyrsim::FatEntryInfo;
using plyrsim::FatStatus;
using namespace plyrtest;

namespace {

// Runs the engine's delete, replace and directory commands against a simulated player and checks
// both ends: the frames that went out and the state of the player's volume. A test usually fills
// the volume, connects, lists a memory so that the engine holds a stored listing, and then issues
// the command. Changing the volume or the protection flag behind the engine after that listing is
// how the player's own refusals are provoked. Tests that examine the image with outside tools
// disconnect first. In a frame, byte 4 names the memory, byte 5 is the command and the arguments
// follow.
std::vector<int> kinds(const std::vector<Bytes>& frames) {
  std::vector<int> out;
  for (const Bytes& f : frames) out.push_back(f[5]);
  return out;
}

// Asks the simulated volume directly, so the answer does not depend on what the engine's stored
// listing says.
bool found(plyrsim::FatVolume& volume, const std::string& dir, const std::string& name) {
  FatEntryInfo info;
  return volume.find(dir, name, info) == FatStatus::Ok;
}

// --- Delete ------------------------------------------------------------------------------------

class DeleteOnEachLink : public ::testing::TestWithParam<LinkCase> {};

// The file is named by its long name, so the engine must look up the short one in the stored
// listing before it can send the request. Each memory gets its own rig and therefore its own
// frames, messages and image.
TEST_P(DeleteOnEachLink, FileIsGoneAndTheVolumeStaysClean) {
  REQUIRE_FAT_TOOLS();
  for (int memory : {kCard, kInternal}) {
    SCOPED_TRACE(memory);
    FileRig f("QX-63", GetParam().kind, GetParam().driverManaged);
    const Bytes keep = patterned(30000, 1);
    f.put(memory, "\\", "KEEP.MP3", u"", keep);
    f.put(memory, "\\", "ALONGN~1.MP3", u"A long name.mp3", patterned(50000, 2));
    ASSERT_TRUE(f.connect());
    ASSERT_EQ(f.engine().base_ListRootDir(memory), 1);

    ASSERT_EQ(f.engine().base_DeleteFile(memory, "\\A long name.mp3"), 1) << f.firstError();
    EXPECT_TRUE(f.rig.seen.errors.empty());
    const auto deletes = f.framesOf('E');
    ASSERT_EQ(deletes.size(), 1u);
    // The name starts at byte 6, right after the command byte.
    EXPECT_EQ(textOf(deletes[0], 6), "ALONGN~1.MP3");  // the short name is sent
    EXPECT_EQ(f.rig.seen.messages.back(), messageText(1026));
    // AutoRefresh listed the root again.
    EXPECT_EQ(f.listedNames(memory), std::vector<std::string>{"KEEP.MP3"});
    EXPECT_FALSE(found(f.volume(memory), "\\", "ALONGN~1.MP3"));
    // The session is ended before the outside tools open the image.
    f.engine().base_Disconnect();

    const std::string image = f.image(memory);
    expectClean(image);
    const ToolResult dir = mdirImage(image, "::/");
    EXPECT_EQ(dir.exitCode, 0) << dir.output;
    EXPECT_EQ(dir.output.find("ALONGN~1"), std::string::npos) << dir.output;
    // The long name is stored in directory entries of its own, so its absence is checked
    // separately from that of the short name.
    EXPECT_EQ(dir.output.find("A long name"), std::string::npos) << dir.output;
    ScratchDir pc;
    ASSERT_EQ(mcopyFromImage(image, "::/KEEP.MP3", pc.file("keep")).exitCode, 0);
    // Comparing the other file byte for byte would reveal a delete that released or overwrote
    // clusters belonging to its neighbour.
    EXPECT_EQ(ScratchDir::read(pc.file("keep")), keep);
  }
}

// The flag tells whether the link is driver-managed: here USB and ECP are, EPP is not.
INSTANTIATE_TEST_SUITE_P(Delete, DeleteOnEachLink,
                         ::testing::Values(LinkCase{kLinkUsb, true}, LinkCase{kLinkEcp, true},
                                           LinkCase{kLinkEpp, false}),
                         linkCaseName);

// The stored listing holds the root; the file lies in \MUSIC: the engine lists \MUSIC, finds the
// file there and names it by its short name.
TEST(Delete, FileOfASubdirectoryIsFoundByListingTheDirectory) {
  // The two models address the file differently. KLB gets the whole path in the delete frame and
  // lists with 'g'; QX-48V gets the bare name, which only makes sense after a change of directory,
  // and lists with 'G'.
  REQUIRE_FAT_TOOLS();
  struct Case {
    const char* model;
    const char* sent;
    uint8_t listing;  // the command that lists \MUSIC
  } cases[] = {{"KLB", "\\MUSIC\\ASONG~1.MP3", 'g'}, {"QX-48V", "ASONG~1.MP3", 'G'}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.model);
    FileRig f(c.model);
    f.makeDir(kCard, "\\", u"MUSIC");
    f.put(kCard, "\\MUSIC", "ASONG~1.MP3", u"A song.mp3");
    f.put(kCard, "\\MUSIC", "OTHER.MP3");
    ASSERT_TRUE(f.connect());
    ASSERT_EQ(f.engine().base_ListRootDir(kCard), 1);
    ASSERT_EQ(f.listedNames(kCard), std::vector<std::string>{"MUSIC"});
    // Counted just before the delete, so that the root listing above is not mistaken for the
    // search in \MUSIC.
    const size_t listingsBefore = f.framesOf(c.listing).size();

    ASSERT_EQ(f.engine().base_DeleteFile(kCard, "\\MUSIC\\A song.mp3"), 1) << f.firstError();
    // Asks for more listings rather than exactly one more, so a refresh after the delete is
    // accepted too.
    EXPECT_GT(f.framesOf(c.listing).size(), listingsBefore);
    const auto deletes = f.framesOf('E');
    ASSERT_EQ(deletes.size(), 1u);
    EXPECT_EQ(textOf(deletes[0], 6), c.sent);
    if (std::string(c.model) == "QX-48V") {
      // Players that change directory are sent to \MUSIC first.
      const auto changes = f.framesOf(0xE2);
      ASSERT_FALSE(changes.empty());
      // In a change-directory frame the path begins at byte 7, one later than the name in a delete
      // frame. The last such frame is the one examined.
      EXPECT_EQ(textOf(changes.back(), 7), "\\MUSIC");
    }
    EXPECT_FALSE(found(f.volume(kCard), "\\MUSIC", "ASONG~1.MP3"));
    // The neighbour in the same directory must survive.
    EXPECT_TRUE(found(f.volume(kCard), "\\MUSIC", "OTHER.MP3"));
    f.engine().base_Disconnect();

    expectClean(f.image(kCard));
    const ToolResult dir = mdirImage(f.image(kCard), "::/MUSIC");
    EXPECT_EQ(dir.exitCode, 0) << dir.output;
    EXPECT_EQ(dir.output.find("A song"), std::string::npos) << dir.output;
    EXPECT_NE(dir.output.find("OTHER"), std::string::npos) << dir.output;
  }
}

// Listed, but no longer on the player: its '?' in byte 4 gives error 4.
TEST(Delete, FileGoneFromThePlayerIsReportedFromItsQuestionMark) {
  FileRig f("QX-63");
  f.put(kCard, "\\", "GONE.MP3");
  ASSERT_TRUE(f.connect());
  ASSERT_EQ(f.engine().base_ListRootDir(kCard), 1);
  // Deletes on the volume behind the engine's back. The stored listing still has the name, so the
  // engine finds it and sends the request.
  ASSERT_EQ(f.volume(kCard).deleteFile("\\", "GONE.MP3"), FatStatus::Ok);
  EXPECT_EQ(f.engine().base_DeleteFile(kCard, "GONE.MP3"), 0);
  EXPECT_EQ(f.rig.seen.errorCodes(), std::vector<int>{4});
  EXPECT_EQ(f.firstError(), messageText(1044));
  // One frame only: the refusal does not make the engine send the request again.
  EXPECT_EQ(f.framesOf('E').size(), 1u);
  // The link is in step: the next command gets its own answer.
  EXPECT_EQ(f.engine().base_ListRootDir(kCard), 1);
}

// Nothing was listed beforehand and the file does not exist. The engine gives up with error 55 by
// itself, unlike error 4 above, which needs the player's answer.
TEST(Delete, FileUnknownEvenAfterListingAgainIsNotSent) {
  FileRig f("QX-63");
  ASSERT_TRUE(f.connect());
  EXPECT_EQ(f.engine().base_DeleteFile(kCard, "NONE.MP3"), 0);
  EXPECT_EQ(f.rig.seen.errorCodes(), std::vector<int>{55});
  EXPECT_EQ(f.firstError(), messageText(1066));
  EXPECT_TRUE(f.framesOf('E').empty());
}

// Both settings must leave the same list, A.MP3 and C.MP3, but reach it differently. With
// AutoRefresh 0 the engine drops the entry itself and the number of 'G' frames stays the same;
// with 1 it fetches the listing once more.
TEST(Delete, StoredListLosesTheEntryOrIsFetchedAgain) {
  for (int autoRefresh : {0, 1}) {
    SCOPED_TRACE(autoRefresh);
    FileRig f("QX-63");
    for (const char* name : {"A.MP3", "B.MP3", "C.MP3"}) f.put(kInternal, "\\", name);
    ASSERT_TRUE(f.connect());
    f.engine().AutoRefresh = autoRefresh;
    ASSERT_EQ(f.engine().base_ListRootDir(kInternal), 1);
    const size_t listings = f.framesOf('G').size();
    ASSERT_EQ(f.engine().base_DeleteFile(kInternal, "B.MP3"), 1) << f.firstError();
    EXPECT_EQ(f.listedNames(kInternal), (std::vector<std::string>{"A.MP3", "C.MP3"}));
    EXPECT_EQ(f.framesOf('G').size(), listings + (autoRefresh ? 1 : 0));
  }
}

// A stop from another thread as the delete starts: nothing is sent or reported, the file stays.
TEST(Delete, StopBeforeTheRequestSendsNothing) {
  FileRig f("QX-63");
  f.put(kInternal, "\\", "A.MP3");
  ASSERT_TRUE(f.connect());
  ASSERT_EQ(f.engine().base_ListRootDir(kInternal), 1);
  // Message 1042 appears before the request is sent, so stopping on it hits the gap between the
  // start of the command and its frame.
  f.rig.seen.afterMessage = [&](const std::string& text) {
    if (text == messageText(1042)) stopFromAnotherThread(f.engine());
  };
  EXPECT_EQ(f.engine().base_DeleteFile(kInternal, "A.MP3"), 0);
  // A stop is not an error: the caller learns of it from the result 0 alone.
  EXPECT_TRUE(f.rig.seen.errors.empty());
  EXPECT_TRUE(f.framesOf('E').empty());
  EXPECT_TRUE(found(f.volume(kInternal), "\\", "A.MP3"));
}

// --- Write protection ---------------------------------------------------------------------------

// Every change of a write-protected card fails with message 1144 before its frame is sent; the
// internal memory is not affected.
TEST(WriteProtection, CardRefusesEveryChangeBeforeAnythingIsSent) {
  // Covers both link types, and with WRT-K450 a model without directories, for which the two
  // directory commands are left out.
  struct Case {
    const char* model;
    int linkKind;
  } cases[] = {{"QX-48V", kLinkUsb}, {"KLB", kLinkEcp}, {"WRT-K450", kLinkEcp}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.model);
    FileRig f(c.model, c.linkKind);
    // Both memories get the same content, so the commands refused on the card can be repeated on
    // the internal memory.
    for (int memory : {kCard, kInternal}) {
      f.put(memory, "\\", "SONG.MP3");
      f.put(memory, "\\", "OTHER.MP3");
      f.makeDir(memory, "\\", u"EMPTY");
    }
    f.state().cardWriteProtected = true;
    ASSERT_TRUE(f.connect());
    // The status request (USB) or the link check (parallel port) tells the engine.
    ASSERT_EQ(f.engine().base_GetPlayerStatus(), 1);
    // Reading a protected card is still allowed. The listing also makes SONG.MP3 known, so the
    // refusals below cannot come from an unknown name, which would give error 55.
    ASSERT_EQ(f.engine().base_ListRootDir(kCard), 1);
    EXPECT_TRUE(f.engine().WriteProtected);
    const bool directories = std::string(c.model) != "WRT-K450";

    PlayerEngine& e = f.engine();
    // The elements of a braced list are evaluated from left to right, so the commands run in the
    // order written.
    std::vector<std::pair<const char*, int>> results = {
        {"delete", e.base_DeleteFile(kCard, "SONG.MP3")},
        {"replace", e.base_ReplaceFile(kCard, "SONG.MP3", 0)},
        {"rename", e.base_RenameFile(kCard, "\\SONG.MP3", "NEW")},
        {"format", e.base_FormatMemory(kCard)},
    };
    if (directories) {
      results.emplace_back("make dir", e.base_MakeDir(kCard, "\\NEWDIR"));
      results.emplace_back("remove dir", e.base_RemoveDir(kCard, "\\EMPTY"));
    }
    for (const auto& [what, result] : results) EXPECT_EQ(result, 0) << what;
    // One error 103 for each refused command: four for WRT-K450, six for the models with
    // directories.
    const std::vector<int> expected(results.size(), 103);
    EXPECT_EQ(f.rig.seen.errorCodes(), expected);
    for (const auto& error : f.rig.seen.errors) EXPECT_EQ(error.second, messageText(1144));
    // The command bytes of the six changes, in the order of the calls above.
    for (int command : {int{'E'}, int{'P'}, int{'N'}, int{'F'}, 0xE0, 0xE1})
      EXPECT_TRUE(f.framesOf(command).empty()) << command;
    EXPECT_TRUE(found(f.volume(kCard), "\\", "SONG.MP3"));

    // The internal memory is not protected.
    f.rig.seen.errors.clear();
    // The card's listing says nothing about this memory, so it is listed on its own before its
    // files are named.
    ASSERT_EQ(e.base_ListRootDir(kInternal), 1);
    EXPECT_EQ(e.base_DeleteFile(kInternal, "SONG.MP3"), 1) << f.firstError();
    // The new name is given without an extension; the file keeps its old one and becomes NEW.MP3.
    EXPECT_EQ(e.base_RenameFile(kInternal, "\\OTHER.MP3", "NEW"), 1) << f.firstError();
    if (directories) {
      EXPECT_EQ(e.base_RemoveDir(kInternal, "\\EMPTY"), 1) << f.firstError();
    }
    EXPECT_FALSE(found(f.volume(kInternal), "\\", "SONG.MP3"));
    EXPECT_TRUE(found(f.volume(kInternal), "\\", "NEW.MP3"));
  }
}

// A card the engine does not yet know to be protected: the player refuses by itself and the
// card keeps its files.
TEST(WriteProtection, PlayerRefusesWhatTheEngineSends) {
  FileRig f("QX-48V");
  f.put(kCard, "\\", "SONG.MP3");
  ASSERT_TRUE(f.connect());
  ASSERT_EQ(f.engine().base_ListRootDir(kCard), 1);
  // Set only after the listing, so the engine's own check does not yet stop the request. That is
  // why the delete ends in error 18 and not in 103.
  f.state().cardWriteProtected = true;
  EXPECT_EQ(f.engine().base_DeleteFile(kCard, "SONG.MP3"), 0);
  EXPECT_EQ(f.rig.seen.errorCodes(), std::vector<int>{18});
  EXPECT_EQ(f.firstError(), messageText(1045));
  EXPECT_TRUE(found(f.volume(kCard), "\\", "SONG.MP3"));
  f.rig.seen.errors.clear();
  EXPECT_EQ(f.engine().base_MakeDir(kCard, "\\NEW"), 0);
  // Error 104 is also what a missing parent directory gives, so this code alone does not tell that
  // the card is protected.
  EXPECT_EQ(f.rig.seen.errorCodes(), std::vector<int>{104});
  EXPECT_FALSE(f.volume(kCard).directoryExists("\\NEW"));
}

// --- Directories ---------------------------------------------------------------------------------

TEST(MakeDir, ModelWithoutDirectoriesSendsNothing) {
  // The commands return 0 without reporting an error, so the result is the only sign a caller
  // gets. The total frame count is compared, which also rules out a listing or a status request.
  for (const char* model : {"QX-63", "QX-RA", "QX-L75"}) {
    SCOPED_TRACE(model);
    FileRig f(model, kLinkEcp);
    ASSERT_TRUE(f.connect());
    const size_t before = f.commandCount();
    EXPECT_EQ(f.engine().base_MakeDir(kCard, "\\MUSIC"), 0);
    EXPECT_EQ(f.engine().base_RemoveDir(kCard, "\\MUSIC"), 0);
    EXPECT_EQ(f.commandCount(), before);
    EXPECT_TRUE(f.rig.seen.errors.empty());
    EXPECT_FALSE(f.volume(kCard).directoryExists("\\MUSIC"));
  }
}

TEST(MakeDir, DirectoryGetsItsLongNameAndThePcDate) {
  REQUIRE_FAT_TOOLS();
  for (const char* model : {"KLB", "QX-48V"}) {
    SCOPED_TRACE(model);
    FileRig f(model);
    // The day of the month is the fourth value, 17. The FAT words follow from it: 23 << 9 | 5 << 5
    // | 17 = 0x2EB1 for the date, with 23 counted from 1980, and 13 << 11 | 45 << 5 | 15 = 0x6DAF
    // for the time, with seconds stored in steps of two.
    f.rig.clock.setLocalTime({2003, 5, 6, 17, 13, 45, 30});
    ASSERT_TRUE(f.connect());
    ASSERT_EQ(f.engine().base_MakeDir(kCard, "\\Live Recordings"), 1) << f.firstError();
    // Needs the directory made just before as its parent, so the order of these two calls matters.
    ASSERT_EQ(f.engine().base_MakeDir(kCard, "\\Live Recordings\\2003"), 1) << f.firstError();
    EXPECT_TRUE(f.rig.seen.errors.empty());

    const auto frames = f.framesOf(0xE0);
    ASSERT_EQ(frames.size(), 2u);
    const std::string path = "\\Live Recordings";
    const std::u16string name = u"Live Recordings";
    // The length counts what follows it: 12 fixed bytes, the path and two bytes for each character
    // of the name. Here that is 12 + 16 + 30 = 58. The date and time words go high byte first.
    Bytes expected = {'#',  0,    static_cast<uint8_t>(path.size() + 2 * name.size() + 12),
                      ':',  'S',  0xE0,
                      0x2E, 0xB1, 0x6D,
                      0xAF, 0,    static_cast<uint8_t>(path.size())};
    expected.insert(expected.end(), path.begin(), path.end());
    // The name's length is given in bytes, 2 * 15 = 30, not in characters.
    expected.insert(expected.end(), {0, static_cast<uint8_t>(2 * name.size())});
    // The name's characters are 16 bits wide and go low byte first, unlike the date and time
    // words. The second byte is 0 because this name is plain ASCII.
    for (char16_t ch : name) expected.insert(expected.end(), {static_cast<uint8_t>(ch), 0});
    expected.push_back('.');
    EXPECT_EQ(frames[0], expected);

    FatEntryInfo info;
    ASSERT_EQ(f.volume(kCard).find("\\", std::u16string_view(u"Live Recordings"), info),
              FatStatus::Ok);
    EXPECT_TRUE(info.isDirectory());
    EXPECT_EQ(info.date, 0x2EB1);
    EXPECT_EQ(info.time, 0x6DAF);
    EXPECT_TRUE(f.volume(kCard).directoryExists("\\Live Recordings\\2003"));
    if (std::string(model) == "KLB") {
      // The new directory was listed: "." and ".." only.
      EXPECT_EQ(f.framesOf('g').size(), 2u);
      EXPECT_EQ(f.engine().fileList(kCard).count, 2);
    }
    f.engine().base_Disconnect();

    expectClean(f.image(kCard));
    const ToolResult root = mdirImage(f.image(kCard), "::/");
    EXPECT_NE(root.output.find("<DIR>"), std::string::npos) << root.output;
    EXPECT_NE(root.output.find("Live Recordings"), std::string::npos) << root.output;
    // An outside tool must read the same date and time from the directory entry.
    EXPECT_NE(root.output.find("2003-05-17  13:45"), std::string::npos) << root.output;
    const ToolResult sub = mdirImage(f.image(kCard), "::/Live Recordings");
    EXPECT_EQ(sub.exitCode, 0) << sub.output;
    EXPECT_NE(sub.output.find("2003         <DIR>"), std::string::npos) << sub.output;
  }
}

// The two refusals have codes of their own: 126 for a name already taken, where "\music" clashes
// with MUSIC despite the case, and 104 for a parent that does not exist.
TEST(MakeDir, ExistingDirectoryAndMissingParentAreRefused) {
  FileRig f("QX-48V");
  f.makeDir(kInternal, "\\", u"MUSIC");
  ASSERT_TRUE(f.connect());
  EXPECT_EQ(f.engine().base_MakeDir(kInternal, "\\music"), 0);
  EXPECT_EQ(f.rig.seen.errorCodes(), std::vector<int>{126});
  EXPECT_EQ(f.firstError(), messageText(1186));
  f.rig.seen.errors.clear();
  EXPECT_EQ(f.engine().base_MakeDir(kInternal, "\\NONE\\LIVE"), 0);
  EXPECT_EQ(f.rig.seen.errorCodes(), std::vector<int>{104});
  EXPECT_EQ(f.firstError(), messageText(1157));
  // Both were sent; the player answered each.
  EXPECT_EQ(f.framesOf(0xE0).size(), 2u);
  // Shows that the link is still usable after two refusals in a row.
  EXPECT_EQ(f.engine().base_ListRootDir(kInternal), 1);
}

TEST(RemoveDir, EmptyDirectoryIsRemovedByItsShortPath) {
  REQUIRE_FAT_TOOLS();
  for (const char* model : {"KLB", "QX-48V"}) {
    SCOPED_TRACE(model);
    FileRig f(model);
    f.makeDir(kInternal, "\\", u"MUSIC");
    f.makeDir(kInternal, "\\MUSIC", u"LIVE");
    f.put(kInternal, "\\MUSIC", "SONG.MP3");
    ASSERT_TRUE(f.connect());

    // The path is given in lower case and sent in capitals.
    ASSERT_EQ(f.engine().base_RemoveDir(kInternal, "\\music\\live"), 1) << f.firstError();
    const auto frames = f.framesOf(0xE1);
    ASSERT_EQ(frames.size(), 1u);
    EXPECT_EQ(textOf(frames[0], 6), "\\MUSIC\\LIVE");
    EXPECT_FALSE(f.volume(kInternal).directoryExists("\\MUSIC\\LIVE"));

    // A long name goes as hosts write it in 8.3 form, "\LIVERECO"; the player finds it.
    f.makeDir(kInternal, "\\", u"Live Recordings");
    ASSERT_EQ(f.engine().base_RemoveDir(kInternal, "\\Live Recordings"), 1) << f.firstError();
    // The space is dropped, the rest is put in capitals and cut to eight bytes: "Live Recordings"
    // becomes LIVERECORDINGS, then LIVERECO.
    EXPECT_EQ(textOf(f.framesOf(0xE1).back(), 6), "\\LIVERECO");
    EXPECT_FALSE(f.volume(kInternal).directoryExists("\\Live Recordings"));

    // A directory that still holds a file stays.
    EXPECT_EQ(f.engine().base_RemoveDir(kInternal, "\\MUSIC"), 0);
    EXPECT_EQ(f.rig.seen.errorCodes(), std::vector<int>{105});
    EXPECT_EQ(f.firstError(), messageText(1159));
    EXPECT_TRUE(f.volume(kInternal).directoryExists("\\MUSIC"));
    f.engine().base_Disconnect();

    expectClean(f.image(kInternal));
    const ToolResult dir = mdirImage(f.image(kInternal), "::/MUSIC");
    EXPECT_EQ(dir.exitCode, 0) << dir.output;
    EXPECT_EQ(dir.output.find("LIVE"), std::string::npos) << dir.output;
    EXPECT_NE(dir.output.find("SONG"), std::string::npos) << dir.output;
  }
}

// --- Replace
// --------------------------------------------------------------------------------------

TEST(Replace, PositionThreeHundredSendsItsLowByte) {
  REQUIRE_FAT_TOOLS();
  FileRig f("QX-63");
  std::vector<std::string> names;
  // Fifty files make place 44 a real one inside the directory. The seed i gives each file its own
  // content, so a moved file can be told apart by its bytes.
  for (int i = 0; i < 50; ++i) {
    char name[16];
    std::snprintf(name, sizeof name, "F%02d.MP3", i);
    names.push_back(name);
    f.put(kInternal, "\\", name, u"", patterned(100, static_cast<uint8_t>(i)));
  }
  ASSERT_TRUE(f.connect());
  ASSERT_EQ(f.engine().base_ListRootDir(kInternal), 1);

  // The position has one byte in the frame: 300 - 256 = 44.
  ASSERT_EQ(f.engine().base_ReplaceFile(kInternal, "F03.MP3", 300), 1) << f.firstError();
  const auto frames = f.framesOf('P');
  ASSERT_EQ(frames.size(), 1u);
  // The length 12 covers everything after it: ':', the memory, the command, seven bytes of name,
  // the position and the closing '.'.
  const Bytes expected = {'#', 0, 12, ':', 'M', 'P', 'F', '0', '3', '.', 'M', 'P', '3', 44, '.'};
  EXPECT_EQ(frames[0], expected);
  // The player put it at place 44 of the directory; the listing fetched again shows it there.
  names.erase(names.begin() + 3);
  // The place counts after the file has been taken out. Without F03, index 44 holds F45, so F03
  // lands between F44 and F45.
  names.insert(names.begin() + 44, "F03.MP3");
  EXPECT_EQ(f.listedNames(kInternal), names);

  ASSERT_EQ(f.engine().base_ReplaceFile(kInternal, "F49.MP3", 0), 1) << f.firstError();
  EXPECT_EQ(f.listedNames(kInternal).front(), "F49.MP3");
  f.engine().base_Disconnect();

  expectClean(f.image(kInternal));
  const ToolResult dir = mdirImage(f.image(kInternal), "::/");
  const std::string& out = dir.output;
  // The tool lists entries in directory order, so the positions of the names in its output show
  // the order on the volume.
  EXPECT_LT(out.find("F49"), out.find("F00")) << out;
  EXPECT_LT(out.find("F44"), out.find("F03")) << out;
  EXPECT_LT(out.find("F03"), out.find("F45")) << out;
  ScratchDir pc;
  ASSERT_EQ(mcopyFromImage(f.image(kInternal), "::/F03.MP3", pc.file("f03")).exitCode, 0);
  // The content must have moved along with the entry.
  EXPECT_EQ(ScratchDir::read(pc.file("f03")), patterned(100, 3));
}

TEST(Replace, UnknownFileIsNotSentAndARefusalIsReported) {
  FileRig f("QX-63");
  f.put(kCard, "\\", "SONG.MP3");
  ASSERT_TRUE(f.connect());
  EXPECT_EQ(f.engine().base_ReplaceFile(kCard, "NONE.MP3", 1), 0);
  EXPECT_EQ(f.rig.seen.errorCodes(), std::vector<int>{55});
  EXPECT_TRUE(f.framesOf('P').empty());

  // Listed, then gone: the player's reply differs from the request.
  f.rig.seen.errors.clear();
  ASSERT_EQ(f.engine().base_ListRootDir(kCard), 1);
  // Removed behind the engine, so the stored listing still offers the name and the request does go
  // out.
  ASSERT_EQ(f.volume(kCard).deleteFile("\\", "SONG.MP3"), FatStatus::Ok);
  EXPECT_EQ(f.engine().base_ReplaceFile(kCard, "SONG.MP3", 1), 0);
  EXPECT_EQ(f.rig.seen.errorCodes(), std::vector<int>{45});
  EXPECT_EQ(f.firstError(), messageText(1083));
  // Exactly one request was sent; the refusal did not cause a second one.
  EXPECT_EQ(kinds(f.framesOf('P')), std::vector<int>{'P'});
}

}  // namespace
