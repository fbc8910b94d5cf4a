// Renaming files of the simulated player: the extension rules, empty and duplicate names, the
// short name the engine makes, both frame layouts, the room check of the root directory, the
// player's refusals, and after each rename the image checked with fsck.fat and mtools.

#include <gtest/gtest.h>

#include "FileRig.h"
#include "ScratchDir.h"
#include "platform/Messages.h"

using namespace plyrlink;
using plyrsim::FatEntryInfo;
using plyrsim::FatStatus;
using namespace plyrtest;

namespace {

// The fields of a rename frame in the long-name layout: O, S and W.
struct LongLayout {
  std::string oldName, newShort;
  std::u16string newLong;
};

LongLayout parseLong(const Bytes& frame) {
  LongLayout out;
  size_t at = 6;
  for (std::string* field : {&out.oldName, &out.newShort}) {
    const size_t n = size_t{frame.at(at)} << 8 | frame.at(at + 1);
    *field = std::string(frame.begin() + static_cast<std::ptrdiff_t>(at + 2),
                         frame.begin() + static_cast<std::ptrdiff_t>(at + 2 + n));
    at += 2 + n;
  }
  const size_t w = size_t{frame.at(at)} << 8 | frame.at(at + 1);
  for (size_t i = 0; i < w; i += 2)
    out.newLong.push_back(static_cast<char16_t>(frame.at(at + 2 + i) | frame.at(at + 3 + i) << 8));
  EXPECT_EQ(at + 2 + w + 1, frame.size());
  return out;
}

FatEntryInfo entry(FileRig& f, int memory, const std::string& dir, const std::string& name) {
  FatEntryInfo info;
  EXPECT_EQ(f.volume(memory).find(dir, name, info), FatStatus::Ok) << name;
  return info;
}

bool found(FileRig& f, int memory, const std::string& dir, const std::string& name) {
  FatEntryInfo info;
  return f.volume(memory).find(dir, name, info) == FatStatus::Ok;
}

// The image is clean, mdir shows want in the directory and not gone, and mcopy reads file back.
void checkImage(FileRig& f, int memory, const std::string& dir, const std::string& want,
                const std::string& gone, const std::string& file, const Bytes& data) {
  f.engine().base_Disconnect();
  const std::string image = f.image(memory);
  expectClean(image);
  const ToolResult listing = mdirImage(image, dir);
  EXPECT_EQ(listing.exitCode, 0) << listing.output;
  EXPECT_NE(listing.output.find(want), std::string::npos) << listing.output;
  if (!gone.empty()) {
    EXPECT_EQ(listing.output.find(gone), std::string::npos) << listing.output;
  }
  ScratchDir pc;
  const ToolResult copy = mcopyFromImage(image, file, pc.file("copy"));
  ASSERT_EQ(copy.exitCode, 0) << copy.output;
  EXPECT_EQ(ScratchDir::read(pc.file("copy")), data);
}

// --- The new name
// ---------------------------------------------------------------------------------

TEST(Rename, NameWithoutExtensionTakesTheOldOne) {
  REQUIRE_FAT_TOOLS();
  FileRig f("QX-63");
  const Bytes data = patterned(20000, 4);
  f.put(kCard, "\\", "SONG.MP3", u"", data);
  ASSERT_TRUE(f.connect());
  ASSERT_EQ(f.engine().base_RenameFile(kCard, "\\SONG.MP3", "NEW"), 1) << f.firstError();
  const auto frames = f.framesOf('N');
  ASSERT_EQ(frames.size(), 1u);
  const LongLayout sent = parseLong(frames[0]);
  EXPECT_EQ(sent.oldName, "SONG.MP3");
  EXPECT_EQ(sent.newShort, "NEW.MP3");
  EXPECT_EQ(sent.newLong, u"NEW.MP3");
  EXPECT_EQ(frames[0][2], 8 + 7 + 14 + 10);
  // AutoRefresh listed the root again.
  EXPECT_EQ(f.listedNames(kCard), std::vector<std::string>{"NEW.MP3"});
  EXPECT_EQ(f.rig.seen.messages.back(), messageText(1026));
  const FatEntryInfo info = entry(f, kCard, "\\", "NEW.MP3");
  EXPECT_EQ(info.shortName, "NEW.MP3");
  EXPECT_TRUE(info.longName.empty());
  EXPECT_EQ(info.date, kFileDate);
  checkImage(f, kCard, "::/", "NEW      MP3", "SONG", "::/NEW.MP3", data);
}

TEST(Rename, MatchingExtensionKeepsTheLetterCaseOfTheNewName) {
  REQUIRE_FAT_TOOLS();
  FileRig f("QX-63");
  const Bytes data = patterned(3000, 5);
  f.put(kInternal, "\\", "SONG.MP3", u"", data);
  ASSERT_TRUE(f.connect());
  ASSERT_EQ(f.engine().base_RenameFile(kInternal, "\\SONG.MP3", "New song.mp3"), 1)
      << f.firstError();
  const LongLayout sent = parseLong(f.framesOf('N').at(0));
  EXPECT_EQ(sent.newShort, "NEW_SONG.MP3");
  EXPECT_EQ(sent.newLong, u"New song.mp3");
  const FatEntryInfo info = entry(f, kInternal, "\\", "New song.mp3");
  EXPECT_EQ(info.shortName, "NEW_SONG.MP3");
  EXPECT_EQ(info.longName, u"New song.mp3");
  checkImage(f, kInternal, "::/", "New song.mp3", "SONG.MP3", "::/New song.mp3", data);
}

TEST(Rename, RulesRefuseBeforeAnythingIsSent) {
  struct Case {
    const char* model;
    const char* newName;
    int code;
    int message;
  } cases[] = {
      {"QX-63", "NEW.WMA", 1, 1185},      // another extension
      {"QX-63", ".MP3", 1, 1064},         // an empty base
      {"QX-63", "  .mp3", 1, 1064},       // blanks only
      {"QX-63", "other.MP3", 47, 1032},   // the long name is used (letter case aside)
      {"QX-270", "OTHER.MP3", 14, 1065},  // the same name, byte for byte
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.model) + " " + c.newName);
    FileRig f(c.model);
    f.put(kCard, "\\", "SONG.MP3");
    f.put(kCard, "\\", "OTHER.MP3");
    ASSERT_TRUE(f.connect());
    EXPECT_EQ(f.engine().base_RenameFile(kCard, "\\SONG.MP3", c.newName), 0);
    EXPECT_EQ(f.rig.seen.errorCodes(), std::vector<int>{c.code});
    EXPECT_EQ(f.firstError(), messageText(c.message));
    EXPECT_TRUE(f.framesOf('N').empty());
    EXPECT_TRUE(found(f, kCard, "\\", "SONG.MP3"));
  }
}

TEST(Rename, MissingFileIsNotSent) {
  FileRig f("QX-63");
  ASSERT_TRUE(f.connect());
  EXPECT_EQ(f.engine().base_RenameFile(kCard, "\\NONE.MP3", "NEW"), 0);
  EXPECT_EQ(f.rig.seen.errorCodes(), std::vector<int>{55});
  EXPECT_TRUE(f.framesOf('N').empty());
}

// Without long names the dots of the base become '_' and the 8.3 name gets a "~1" tail; the
// frame has the short layout.
TEST(Rename, ModelWithoutLongNamesSendsTheShortLayout) {
  REQUIRE_FAT_TOOLS();
  FileRig f("QX-270");
  const Bytes data = patterned(5000, 6);
  f.put(kCard, "\\", "SONG.MP3", u"", data);
  ASSERT_TRUE(f.connect());
  ASSERT_EQ(f.engine().base_RenameFile(kCard, "\\SONG.MP3", "My.New.Name.mp3"), 1)
      << f.firstError();
  const auto frames = f.framesOf('N');
  ASSERT_EQ(frames.size(), 1u);
  const std::string body = "\x08SONG.MP3MY_NEW~1.MP3";
  Bytes expected = {'#', 0, static_cast<uint8_t>(8 + 12 + 5), ':', 'S', 'N'};
  expected.insert(expected.end(), body.begin(), body.end());
  expected.push_back('.');
  EXPECT_EQ(frames[0], expected);
  const FatEntryInfo info = entry(f, kCard, "\\", "MY_NEW~1.MP3");
  EXPECT_TRUE(info.longName.empty());
  checkImage(f, kCard, "::/", "MY_NEW~1 MP3", "SONG", "::/MY_NEW~1.MP3", data);
}

// --- Directories and models
// -----------------------------------------------------------------------

TEST(Rename, FileInASubdirectory) {
  REQUIRE_FAT_TOOLS();
  struct Case {
    const char* model;
    const char* oldSent;
    const char* newShort;
    const char* stored;  // the short name on the volume: the player makes one from a long name
  } cases[] = {{"QX-48V", "SONG.MP3", "MY_NEW~1.MP3", "MY_NEW~1.MP3"},
               {"KLB", "\\MUSIC\\SONG.MP3", "My New Song.MP3", "MYNEWS~1.MP3"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.model);
    FileRig f(c.model);
    const Bytes data = patterned(9000, 7);
    f.makeDir(kCard, "\\", u"MUSIC");
    f.put(kCard, "\\MUSIC", "SONG.MP3", u"", data);
    f.put(kCard, "\\", "ROOT.MP3");
    ASSERT_TRUE(f.connect());
    ASSERT_EQ(f.engine().base_RenameFile(kCard, "\\MUSIC\\SONG.MP3", "My New Song"), 1)
        << f.firstError();
    const LongLayout sent = parseLong(f.framesOf('N').at(0));
    EXPECT_EQ(sent.oldName, c.oldSent);
    EXPECT_EQ(sent.newShort, c.newShort);
    EXPECT_EQ(sent.newLong, u"My New Song.MP3");
    const FatEntryInfo info = entry(f, kCard, "\\MUSIC", "My New Song.MP3");
    EXPECT_EQ(info.shortName, c.stored);
    EXPECT_TRUE(found(f, kCard, "\\", "ROOT.MP3"));
    checkImage(f, kCard, "::/MUSIC", "My New Song.MP3", "SONG.MP3", "::/MUSIC/My New Song.MP3",
               data);
  }
}

// QX-RA and QX-51 players take the new short name with a full extension, QX-L players the old
// one: "NAME." and blanks.
TEST(Rename, ShortNamesPaddedToAThreeCharacterExtension) {
  REQUIRE_FAT_TOOLS();
  struct Case {
    const char* model;
    int linkKind;
    bool longLayout;
    std::string oldSent, newShort;
  } cases[] = {{"QX-RA", kLinkUsb, true, "NOTES", "DIARY.   "},
               {"QX-51", kLinkUsb, true, "NOTES", "DIARY.   "},
               {"QX-L75", kLinkEcp, false, "NOTES.   ", "DIARY"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.model);
    FileRig f(c.model, c.linkKind);
    const Bytes data = patterned(700, 8);
    f.put(kCard, "\\", "NOTES", u"", data);
    ASSERT_TRUE(f.connect());
    ASSERT_EQ(f.engine().base_RenameFile(kCard, "\\NOTES", "DIARY"), 1) << f.firstError();
    const Bytes frame = f.framesOf('N').at(0);
    if (c.longLayout) {
      const LongLayout sent = parseLong(frame);
      EXPECT_EQ(sent.oldName, c.oldSent);
      EXPECT_EQ(sent.newShort, c.newShort);
      EXPECT_EQ(sent.newLong, u"DIARY");
    } else {
      EXPECT_EQ(frame[6], c.oldSent.size());
      EXPECT_EQ(textOf(frame, 7), c.oldSent + c.newShort);
    }
    EXPECT_EQ(entry(f, kCard, "\\", "DIARY").shortName, "DIARY");
    checkImage(f, kCard, "::/", "DIARY", "NOTES", "::/DIARY", data);
  }
}

// --- The player's answer
// --------------------------------------------------------------------------

// The new long name is another file's short name: only the player knows, and says so with '*'.
TEST(Rename, NameThePlayerFindsTakenIsReported) {
  for (const char* model : {"QX-360V", "QX-63"}) {
    SCOPED_TRACE(model);
    FileRig f(model);
    f.put(kCard, "\\", "SONG.MP3");
    f.put(kCard, "\\", "OTHERS~1.MP3", u"Other song.mp3");
    ASSERT_TRUE(f.connect());
    EXPECT_EQ(f.engine().base_RenameFile(kCard, "\\SONG.MP3", "OTHERS~1.MP3"), 0);
    EXPECT_EQ(f.rig.seen.errorCodes(), std::vector<int>{48});
    EXPECT_EQ(f.firstError(), messageText(1109));
    EXPECT_EQ(f.framesOf('N').size(), 1u);
    EXPECT_TRUE(found(f, kCard, "\\", "SONG.MP3"));
    // The link is in step: the next command gets its own answer.
    EXPECT_EQ(f.engine().base_ListRootDir(kCard), 1);
  }
}

TEST(Rename, RefusalOfTheQx360vIsAFailure) {
  FileRig f("QX-360V");
  f.put(kCard, "\\", "SONG.MP3");
  ASSERT_TRUE(f.connect());
  f.state().cardWriteProtected = true;  // the engine has not asked for the status since
  EXPECT_EQ(f.engine().base_RenameFile(kCard, "\\SONG.MP3", "NEW"), 0);
  EXPECT_EQ(f.rig.seen.errorCodes(), std::vector<int>{44});
  EXPECT_EQ(f.firstError(), messageText(1050));
  EXPECT_TRUE(found(f, kCard, "\\", "SONG.MP3"));
}

// --- Room in the root directory
// -------------------------------------------------------------------

// 248 entries take 7936 of the root's 7968 bytes: 13 characters are free.
TEST(Rename, RootDirectoryRoomIsCheckedBeforeSending) {
  REQUIRE_FAT_TOOLS();
  FileRig f("QX-63");
  for (int i = 1; i <= 248; ++i) {
    char name[16];
    std::snprintf(name, sizeof name, "F%03d.MP3", i);
    f.put(kInternal, "\\", name, u"", {});
  }
  ASSERT_TRUE(f.connect());
  ASSERT_EQ(f.engine().base_ListRootDir(kInternal), 1);
  EXPECT_EQ(f.engine().listing(kInternalMemory).rootLength, 7936u);

  const std::string tooLong = "F001" + std::string(20, 'a') + ".MP3";  // 20 characters more
  EXPECT_EQ(f.engine().base_RenameFile(kInternal, "\\F001.MP3", tooLong), 0);
  EXPECT_EQ(f.rig.seen.errorCodes(), std::vector<int>{127});
  EXPECT_EQ(f.firstError(), messageText(1187));
  EXPECT_TRUE(f.framesOf('N').empty());

  f.rig.seen.errors.clear();
  const std::string fits = "F001" + std::string(13, 'b') + ".MP3";  // 13 characters more
  ASSERT_EQ(f.engine().base_RenameFile(kInternal, "\\F001.MP3", fits), 1) << f.firstError();
  EXPECT_EQ(entry(f, kInternal, "\\", fits).shortName, "F001BB~1.MP3");
  checkImage(f, kInternal, "::/", fits, "F001     MP3", "::/" + fits, {});
}

// QX-RA players keep 260 characters back: with 13 free, no rename that lengthens the name or
// keeps its length passes.
TEST(Rename, QxraKeepsRootCharactersBack) {
  FileRig f("QX-RA");
  for (int i = 1; i <= 248; ++i) {
    char name[16];
    std::snprintf(name, sizeof name, "F%03d.MP3", i);
    f.put(kInternal, "\\", name, u"", {});
  }
  ASSERT_TRUE(f.connect());
  EXPECT_EQ(f.engine().base_RenameFile(kInternal, "\\F002.MP3", "G002.MP3"), 0);
  EXPECT_EQ(f.rig.seen.errorCodes(), std::vector<int>{127});
  EXPECT_TRUE(f.framesOf('N').empty());
}

}  // namespace
