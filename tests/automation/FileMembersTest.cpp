// Members that change what the player holds, driven by DISPID as a container drives them: a
// stream written in arrays, a format, and a Stop from the container's other thread.

#include <gtest/gtest.h>

#include <algorithm>
#include <thread>

#include "ControlRig.h"
#include "FatTools.h"
#include "ScratchDir.h"
#include "platform/EnvGuard.h"

using namespace plyrlink;
using namespace plyrtest;

namespace {

constexpr Dispid kFormatExternalMemory = 45;
constexpr Dispid kCopyToInternalMemory = 49;
constexpr Dispid kCloseStreamInInternalMemory = 91;
constexpr Dispid kOpenStreamInInternalMemory = 95;
constexpr Dispid kRefreshInternalMemory = 48;
constexpr Dispid kGetFileCountInInternalMemory = 53;
constexpr Dispid kGetFileNameInInternalMemory = 55;
constexpr Dispid kGetFileSizeInInternalMemory = 57;

Variant byteArray(const std::vector<uint8_t>& data) {
  return Variant::bytes(ByteArray{{{0, static_cast<uint32_t>(data.size())}}, data});
}

std::vector<Variant> openArguments(const std::string& name, int32_t size) {
  return {text("MP3"), text(name), i4(size), i2(2003), i2(5),
          i2(17),      i2(13),     i2(45),   i2(30),   i4(-1).setByRef()};
}

// Open, two arrays of 500 for 600 announced bytes, close: the player holds the 600 bytes under
// the name given, and the stored size output is the player's 0.
TEST(StreamMembers, ArraysBecomeOneFileOfTheAnnouncedSize) {
  for (bool usb : {true, false}) {
    SCOPED_TRACE(usb ? "USB" : "ECP");
    ControlRig c("QX-63");  // no title image in front of the data
    c.rig.sim.player.profile().blockExponent = 0;
    c.put(usb ? id::USB : id::ECP, yes());
    std::vector<Variant> open = openArguments("\\Streamed song.mp3", 600);
    ASSERT_EQ(c.invoke(kOpenStreamInInternalMemory, open), yes()) << c.events.errorCodes().size();
    EXPECT_EQ(open[9], i4(0));
    const std::vector<uint8_t> data = patterned(1000);
    for (size_t at : {size_t{0}, size_t{500}}) {
      const std::vector<uint8_t> part(data.begin() + static_cast<std::ptrdiff_t>(at),
                                      data.begin() + static_cast<std::ptrdiff_t>(at + 500));
      EXPECT_EQ(c.call(id::WriteStreamInInternalMemory, {byteArray(part)}), yes());
    }
    EXPECT_EQ(c.call(kCloseStreamInInternalMemory), yes());
    EXPECT_TRUE(c.events.errorCodes().empty());
    EXPECT_TRUE(c.site.shown.empty());

    ASSERT_EQ(c.call(kRefreshInternalMemory), yes());
    ASSERT_EQ(c.call(kGetFileCountInInternalMemory), i4(1));
    EXPECT_EQ(c.call(kGetFileNameInInternalMemory, {i4(0)}), text("Streamed song.mp3"));
    EXPECT_EQ(c.call(kGetFileSizeInInternalMemory, {i4(0)}), i4(600));
  }
}

// Our directory listing member, on a player that lists by path and on one that changes into
// the directory first (a path without closing backslash names the directory itself there).
TEST(FileMembers, ListDirListsTheDirectoryNamed) {
  constexpr Dispid kListDirInExternalMemory = 200;
  for (const char* model : {"KLB", "QX-48V"}) {
    SCOPED_TRACE(model);
    ControlRig c(model);
    auto& card = c.rig.memory(plyrsim::Memory::Card);
    ASSERT_EQ(card.makeDirectory("\\", u"Music", 0x2E21, 0x6000), plyrsim::FatStatus::Ok);
    plyrsim::FatFileWriter writer;
    ASSERT_EQ(card.createFile("\\MUSIC", "SONG.MP3", u"", 0x2E21, 0x6000, writer),
              plyrsim::FatStatus::Ok);
    writer.close();
    c.putFile(1, "ROOT.MP3", patterned(100));

    ASSERT_EQ(c.call(kListDirInExternalMemory, {text("\\Music")}), yes());
    std::vector<std::string> names;
    const int32_t count = c.call(id::GetFileCountInExternalMemory).asI4();
    for (int32_t i = 0; i < count; ++i)
      names.push_back(c.call(id::GetFileNameInExternalMemory, {i4(i)}).asString());
    EXPECT_NE(std::find(names.begin(), names.end(), "SONG.MP3"), names.end());
    EXPECT_EQ(std::find(names.begin(), names.end(), "ROOT.MP3"), names.end());

    ASSERT_EQ(c.call(kListDirInExternalMemory, {text("\\")}), yes());
    EXPECT_EQ(c.call(id::GetFileCountInExternalMemory), i4(2));  // Music and ROOT.MP3
  }
}

TEST(FileMembers, FormatEmptiesTheCard) {
  ControlRig c("QX-L");
  c.putFile(1, "SONG.MP3", patterned(5000));
  ASSERT_EQ(c.call(id::RefreshExternalMemory), yes());
  ASSERT_EQ(c.call(id::GetFileCountInExternalMemory), i4(1));
  EXPECT_EQ(c.call(kFormatExternalMemory), yes());
  EXPECT_EQ(c.call(id::GetFileCountInExternalMemory), i4(0));
  const auto page = c.rig.state().pages.read(plyrsim::Memory::Card, 0);
  EXPECT_EQ(page[0], 0x01);  // the card information structure starts 01 03 D9
  EXPECT_EQ(page[2], 0xD9);
}

// Stop comes from the container's other thread while the upload runs: the copy ends with a user
// break, without the file, and the next member works.
TEST(FileMembers, StopFromAnotherThreadEndsAnUpload) {
  ControlRig c("QX-63");
  c.rig.sim.player.profile().blockExponent = 0;
  c.put(id::USB, yes());
  c.put(id::Retry, i4(2));
  ASSERT_EQ(c.call(kRefreshInternalMemory), yes());  // the free space the copy is checked against
  ScratchDir pc;
  const std::string source = pc.write("long.mp3", patterned(200000));
  c.events.react = [&](const EventLog::Fired& f) {
    if (f.event == event::kOnSend && f.args[0].asI4() > 0 && c.events.count(event::kOnStop) == 0)
      std::thread([&] { c.call(id::Stop); }).join();
  };
  EXPECT_EQ(c.call(kCopyToInternalMemory, {text(source), text("LONG.MP3")}), yes(false));
  EXPECT_EQ(c.events.count(event::kOnStop), 1);
  EXPECT_EQ(c.events.countMessage("Broken by user"), 1);
  EXPECT_TRUE(c.events.errorCodes().empty());
  c.events.react = nullptr;
  ASSERT_EQ(c.call(kRefreshInternalMemory), yes());
  EXPECT_EQ(c.call(kGetFileCountInInternalMemory), i4(0));
}

// A folder whose name goes beyond ASCII, made and filled as put -r does on a player that changes
// directory: the control changes into it by the 8.3 form it makes in the player code page ("\ÉTÉ"
// for "\Été" in CP1252), which the player finds although it gave the folder a short name of its
// own. The card passes fsck.fat and mtools reads the file back from the folder.
TEST(FileMembers, FileGoesIntoAFolderNamedBeyondAscii) {
  REQUIRE_FAT_TOOLS();
  constexpr Dispid kListDirInExternalMemory = 200;
  struct Case {
    const char* codePage;
    std::string folder;
  } cases[] = {
      {"CP1252", "Été"},
      {"CP1252", "Fêtes de Noël"},   // cut after 8 bytes: "\FÊTESDEN"
      {"CP1252", "résumé.déjàvus"},  // the part after the dot ends at 12 bytes: "\RÉSUMÉ.DÉJÀV"
      {"CP949", "노래 모음"},        // four double-byte characters make the 8 bytes
      {"CP949", "가나다라마"},       // the fifth does not fit
      {"CP1251", "Лето"},
  };
  const std::vector<uint8_t> song = patterned(40000);
  for (const Case& k : cases) {
    SCOPED_TRACE(std::string(k.codePage) + " " + k.folder);
    test::EnvGuard env;
    env.set("PLYRLINK_CODEPAGE", k.codePage);
    ControlRig c("QX-48V", true, Memories::ImageFiles);
    c.put(id::USB, yes());
    ScratchDir pc;
    const std::string source = pc.write("song.mp3", song);

    ASSERT_EQ(c.call(id::MakeDirInExternalMemory, {text("\\" + k.folder)}), yes());
    ASSERT_EQ(
        c.call(id::CopyToExternalMemory, {text(source), text("\\" + k.folder + "\\song.mp3")}),
        yes());
    EXPECT_TRUE(c.events.errorCodes().empty());
    ASSERT_EQ(c.call(kListDirInExternalMemory, {text("\\" + k.folder)}), yes());
    std::vector<std::string> names;
    for (int32_t i = 0; i < c.call(id::GetFileCountInExternalMemory).asI4(); ++i)
      names.push_back(c.call(id::GetFileNameInExternalMemory, {i4(i)}).asString());
    EXPECT_NE(std::find(names.begin(), names.end(), "song.mp3"), names.end());

    const std::string image = c.rig.imagePath(plyrsim::Memory::Card);
    const ToolResult fsck = fsckImage(image);
    EXPECT_EQ(fsck.exitCode, 0) << fsck.output;
    ASSERT_EQ(mcopyFromImage(image, "::/" + k.folder + "/song.mp3", pc.file("back")).exitCode, 0);
    EXPECT_TRUE(ScratchDir::read(pc.file("back")) == song);
  }
}

// A container that holds the link goes on reading from the player after a delete or a format on
// every parallel-port mode: the last block of each copy arrives (it once failed with "Unable to
// receive the final data" until the link was opened again).
TEST(FileMembers, HeldParallelLinkReadsAfterDeleteAndFormat) {
  constexpr Dispid kDeleteFileInInternalMemory = PLYRLINK_DISPID_DeleteFileInInternalMemory;
  constexpr Dispid kCopyFromInternalMemory = PLYRLINK_DISPID_CopyFromInternalMemory;
  struct Case {
    const char* name;
    Dispid link;
    bool driverManaged;
  } cases[] = {
      {"ECP", id::ECP, true},
      {"EPP", id::EPP, true},
      {"byte mode", id::Byte, true},
      {"ECP on the port's registers", id::ECP, false},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    ControlRig c("QX-48V", k.driverManaged);
    // One full block of 16 KiB and a final one, which the engine reads in 1 KiB pieces.
    const std::vector<uint8_t> kept = patterned(20000);
    c.putFile(2, "GONE.MP3", patterned(3000));
    c.putFile(2, "KEPT.MP3", kept);
    c.putFile(1, "CARD.MP3", patterned(100));
    c.put(k.link, yes());
    ASSERT_EQ(c.call(id::Connect), yes());
    ASSERT_EQ(c.call(kRefreshInternalMemory), yes());
    ScratchDir pc;

    ASSERT_EQ(c.call(kDeleteFileInInternalMemory, {text("\\GONE.MP3")}), yes());
    const std::string first = pc.file("first.mp3");
    EXPECT_EQ(c.call(kCopyFromInternalMemory, {text("\\KEPT.MP3"), text(first)}), yes());
    EXPECT_TRUE(ScratchDir::read(first) == kept);

    ASSERT_EQ(c.call(kFormatExternalMemory), yes());
    const std::string second = pc.file("second.mp3");
    EXPECT_EQ(c.call(kCopyFromInternalMemory, {text("\\KEPT.MP3"), text(second)}), yes());
    EXPECT_TRUE(ScratchDir::read(second) == kept);
    EXPECT_TRUE(c.events.errorCodes().empty());
    EXPECT_EQ(c.ctrl->engine().Connected, 1);
  }
}

}  // namespace
