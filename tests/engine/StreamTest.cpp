// Files written to the simulated player from memory: the announcement with the caller's time
// stamp, writes that stage their bytes, the close that sends the rest, and the size the player
// already holds of a file whose earlier stream ended early.

#include <gtest/gtest.h>

#include "FakeImageLibrary.h"
#include "FileRig.h"
#include "ScratchDir.h"
#include "link/ByteOrder.h"
#include "platform/Messages.h"

using namespace plyrlink;
using namespace plyrtest;

namespace {

constexpr int kAnnouncement = 0x90;  // m 0x90 0x17 ...

struct Stamp {
  int16_t year;
  uint16_t month, day, hour, minute, second;
};
constexpr Stamp kStamp{2003, 5, 17, 13, 45, 30};

int open(FileRig& f, int memory, const std::string& name, int32_t size, uint32_t& stored,
         Stamp s = kStamp) {
  return f.engine().base_OpenStream(memory, "", name, size, s.year, s.month, s.day, s.hour,
                                    s.minute, s.second, stored);
}

// A model with 512-byte blocks, connected.
struct StreamRig : FileRig {
  explicit StreamRig(const std::string& model = "QX-63", int link = kLinkUsb)
      : FileRig(model, link) {
    rig.sim.player.profile().blockExponent = 0;
  }
  bool write(int memory, const Bytes& data) {
    return engine().SendFileData(memory, data.data(), static_cast<uint32_t>(data.size())) == 1;
  }
  Bytes fileBytes(int memory, const std::string& name) {
    ScratchDir pc;
    if (mcopyFromImage(image(memory), "::/" + name, pc.file("copy")).exitCode != 0) return {};
    return ScratchDir::read(pc.file("copy"));
  }
};

TEST(Stream, AnnouncementCarriesTheCallersTimeStamp) {
  for (int16_t year : {int16_t{2003}, int16_t{23}}) {
    SCOPED_TRACE(year);
    StreamRig f;
    ASSERT_TRUE(f.connect());
    uint32_t stored = 99;
    Stamp stamp = kStamp;
    stamp.year = year;
    ASSERT_EQ(open(f, kInternal, "\\SONG.MP3", 1000, stored, stamp), 1) << f.firstError();
    EXPECT_EQ(stored, 0u);
    EXPECT_TRUE(f.engine().StreamOpen);
    const auto frames = f.framesOf(kAnnouncement);
    ASSERT_EQ(frames.size(), 1u);
    const Bytes& frame = frames[0];
    EXPECT_EQ(Bytes(frame.begin() + 9, frame.begin() + 13), (Bytes{0x2E, 0xB1, 0x6D, 0xAF}));
    EXPECT_EQ(getBe32(frame.data() + 13), 1000u);
  }
}

// QX-L players take the old announcement for uploads; a stream still goes in the new short form,
// with 0x00 where uploads have 0x20, and ends with the end byte those players expect.
TEST(Stream, QxlPlayerGetsTheNewShortForm) {
  REQUIRE_FAT_TOOLS();
  StreamRig f("QX-L", kLinkEcp);
  ASSERT_TRUE(f.connect());
  uint32_t stored = 0;
  ASSERT_EQ(open(f, kCard, "\\VOICE.MP3", 700, stored), 1) << f.firstError();
  const auto frames = f.framesOf(kAnnouncement);
  ASSERT_EQ(frames.size(), 1u);
  EXPECT_EQ(Bytes(frames[0].begin() + 5, frames[0].begin() + 9), (Bytes{0x90, 0x17, 0x02, 0x00}));
  EXPECT_EQ(frames[0].back(), '.');
  EXPECT_TRUE(f.framesOf('W').empty());
  const Bytes data = patterned(700);
  ASSERT_TRUE(f.write(kCard, data));
  ASSERT_EQ(f.engine().base_CloseFile(kCard), 1) << f.firstError();
  f.engine().base_Disconnect();
  expectClean(f.image(kCard));
  EXPECT_EQ(f.fileBytes(kCard, "VOICE.MP3"), data);
}

// 600 bytes announced, two writes of 500: the second write sends one block, the close the 88
// announced bytes left; the 400 bytes beyond the announced size never go out. The connect the
// control makes before the close keeps the staged bytes.
TEST(Stream, BytesBeyondTheAnnouncedSizeAreNotSent) {
  REQUIRE_FAT_TOOLS();
  StreamRig f;
  ASSERT_TRUE(f.connect());
  uint32_t stored = 0;
  ASSERT_EQ(open(f, kInternal, "\\Long stream name.mp3", 600, stored), 1) << f.firstError();
  const Bytes data = patterned(1000, 3);
  ASSERT_TRUE(f.write(kInternal, Bytes(data.begin(), data.begin() + 500)));
  EXPECT_EQ(f.engine().process().bytesSent, 0);
  ASSERT_TRUE(f.write(kInternal, Bytes(data.begin() + 500, data.end())));
  EXPECT_EQ(f.engine().process().bytesSent, 512);
  ASSERT_TRUE(f.connect());
  ASSERT_EQ(f.engine().base_CloseFile(kInternal), 1) << f.firstError();
  EXPECT_EQ(f.rig.seen.sent.back(), std::make_pair(600u, 600u));
  EXPECT_FALSE(f.engine().StreamOpen);
  f.engine().base_Disconnect();

  expectClean(f.image(kInternal));
  const ToolResult dir = mdirImage(f.image(kInternal), "::/");
  EXPECT_NE(dir.output.find("Long stream name.mp3"), std::string::npos) << dir.output;
  EXPECT_EQ(f.fileBytes(kInternal, "Long stream name.mp3"),
            Bytes(data.begin(), data.begin() + 600));
}

TEST(Stream, WholeBlocksLeaveOnlyTheLastProgressForTheClose) {
  StreamRig f;
  ASSERT_TRUE(f.connect());
  uint32_t stored = 0;
  ASSERT_EQ(open(f, kInternal, "\\TWO.MP3", 1024, stored), 1) << f.firstError();
  ASSERT_TRUE(f.write(kInternal, patterned(512)));
  ASSERT_TRUE(f.write(kInternal, patterned(512, 1)));
  EXPECT_EQ(f.engine().process().bytesSent, 1024);
  EXPECT_TRUE(f.rig.seen.sent.empty());  // progress comes every 16 KiB
  ASSERT_EQ(f.engine().base_CloseFile(kInternal), 1) << f.firstError();
  EXPECT_EQ(f.engine().process().bytesSent, 1024);
  EXPECT_EQ(f.rig.seen.sent, (std::vector<std::pair<uint32_t, uint32_t>>{{1024, 1024}}));
}

// A stream that ended early leaves its stored size with the player: another size is refused
// with it (and the link closed), the same size starts the file again.
TEST(Stream, StoredSizeOfAnEarlierStreamIsReported) {
  REQUIRE_FAT_TOOLS();
  StreamRig f;
  ASSERT_TRUE(f.connect());
  uint32_t stored = 0;
  ASSERT_EQ(open(f, kInternal, "\\PART.MP3", 20000, stored), 1);
  ASSERT_TRUE(f.write(kInternal, patterned(16384)));
  f.engine().StreamOpen = 0;  // the container went away without closing
  f.engine().base_Disconnect();

  ASSERT_TRUE(f.connect());
  EXPECT_EQ(open(f, kInternal, "\\PART.MP3", 30000, stored), 0);
  EXPECT_EQ(stored, 16384u);
  ASSERT_EQ(f.rig.seen.errors.size(), 1u);
  EXPECT_EQ(f.rig.seen.errors[0],
            std::make_pair(47, std::string("The size is different with the size of "
                                           "the previous open.")));
  EXPECT_FALSE(f.engine().Connected);

  ASSERT_TRUE(f.connect());
  ASSERT_EQ(open(f, kInternal, "\\PART.MP3", 20000, stored), 1) << f.firstError();
  EXPECT_EQ(stored, 16384u);
  const Bytes data = patterned(20000, 9);
  ASSERT_TRUE(f.write(kInternal, data));
  ASSERT_EQ(f.engine().base_CloseFile(kInternal), 1) << f.firstError();
  f.engine().base_Disconnect();
  expectClean(f.image(kInternal));
  EXPECT_EQ(f.fileBytes(kInternal, "PART.MP3"), data);
}

// Without the title-image library a stream says so in its own words and is written without an
// image; a library that lacks a function is passed over in silence.
TEST(Stream, TitleImageLibraryTroublesOnATitleImageModel) {
  struct Case {
    const char* folder;
    std::vector<std::pair<std::string, std::string>> shown;
  } cases[] = {
      {"/nonexistent-plugins", {{"ImageDll.Dll loading Error ", "Error"}}},
      {FAKE_IMAGEDLL_INCOMPLETE_DIR, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.folder);
    FakeImageLibrary fake(c.folder);
    RecordingSite site;
    StreamRig f("QX-48V");
    f.engine().setControlSite(&site);
    ASSERT_TRUE(f.connect());
    uint32_t stored = 0;
    ASSERT_EQ(open(f, kInternal, "\\SONG.MP3", 600, stored), 1) << f.firstError();
    EXPECT_EQ(site.shown, c.shown);
    const Bytes data = patterned(600);
    ASSERT_TRUE(f.write(kInternal, data));
    ASSERT_EQ(f.engine().base_CloseFile(kInternal), 1);
    EXPECT_EQ(f.fileBytes(kInternal, "SONG.MP3"), data);
  }
}

TEST(Stream, RefusalsBeforeAndAfterTheAnnouncement) {
  struct Case {
    const char* what;
    int32_t size;
    bool fillCard;
    int code;
    int message;
    bool linkOpen;
  } cases[] = {
      {"name listed", 100, false, 47, 1032, true},
      {"negative size", -1, false, 30, 1033, true},
      {"no room", 7u << 20, true, 30, 1033, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    StreamRig f;
    f.put(kInternal, "\\", "SONG.MP3", u"Song.mp3");
    if (c.fillCard) f.put(kInternal, "\\", "BIG.MP3", u"", patterned(3u << 20));
    ASSERT_TRUE(f.connect());
    uint32_t stored = 0;
    const std::string name = std::string(c.what) == "name listed" ? "\\Song.mp3" : "\\NEW.MP3";
    EXPECT_EQ(open(f, kInternal, name, c.size, stored), 0);
    ASSERT_EQ(f.rig.seen.errorCodes(), std::vector<int>{c.code});
    EXPECT_EQ(f.firstError(), messageText(c.message));
    EXPECT_EQ(f.engine().Connected != 0, c.linkOpen);
    EXPECT_FALSE(f.engine().StreamOpen);
  }
}

}  // namespace
