// The player's status reply per model, the status byte of the link check and the fetch, and the
// settings the host sends: clock, key codes, system fonts, volume labels.

#include <gtest/gtest.h>

#include <functional>

#include "SimTestSupport.h"

namespace plyrsim::test {
namespace {

// The date matters as well as the model: T37 answers in the fixed form on 20000312 and in the
// variable form one day earlier. The player is built anew for each row, so no state carries over
// from one case to the next.
TEST(StatusReply, LayoutFollowsTheModel) {
  // Fixed is one frame of a known length, Variable is a short header followed by a separate
  // record, and Refused is a frame that carries 0x90 and 0x01 with no state in it.
  enum Form { Fixed, Variable, Refused };
  struct Case {
    const char* model;
    const char* date;
    Form form;
    size_t length;
  };
  const Case cases[] = {
      {"QX-48V", "20030517", Fixed, 141}, {"QX-RA", "20030517", Fixed, 139},
      {"QX-270", "20030517", Fixed, 139}, {"T37", "20000312", Fixed, 139},
      {"T37", "20000311", Variable, 0},   {"KLB", "20030517", Variable, 0},
      {"QX-L75", "20030517", Refused, 0}, {"WRT-K450", "20030517", Refused, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.model) + " " + c.date);
    VirtualClock clock;
    ModelProfile profile = profileFor(c.model);
    // The date has to be replaced before the player is built, since the player is given the
    // finished profile.
    profile.date = c.date;
    Player player(profile, clock.source());
    PlayerState& s = player.state();
    // The numbers differ from one another, so a swapped field shows up in the comparison. The two
    // card flags below together give the 0x06 expected in both layouts.
    s.playMode = 3;
    s.playOrder = 2;
    s.volume = 17;
    s.eccMode = true;
    s.cardPresent = false;
    s.cardUnusable = true;
    // Thirteen characters, one more than the fixed form carries: there the name ends as
    // SONG1234.MP3, while the variable form keeps the final X.
    s.currentFileName = "SONG1234.MP3X";
    feed(player, frame({0x90, 'S'}));
    if (c.form == Refused) {
      EXPECT_EQ(drain(player), (Bytes{'#', 0x00, 0x04, ':', 0x90, 0x01, '.'}));
      continue;
    }
    if (c.form == Fixed) {
      const Bytes reply = drain(player);
      ASSERT_EQ(reply.size(), c.length);
      // LEN counts itself and the body but not '#', ':' and '.', so a reply of 141 bytes announces
      // 138.
      EXPECT_EQ(readBe16(reply, 1), c.length - 3);
      // Play mode, play order, card bits, volume and ECC flag start at offset 6, behind the four
      // bytes of frame header and two more bytes of body.
      EXPECT_EQ(Bytes(reply.begin() + 6, reply.begin() + 11), (Bytes{3, 2, 0x06, 17, 1}));
      EXPECT_EQ(Bytes(reply.begin() + 11, reply.begin() + 23), bytesOf("SONG1234.MP3"));
      EXPECT_EQ(reply.back(), '.');
      continue;
    }
    // The header and the record come as two replies, since the host reads them apart.
    const Bytes header = nextReply(player);
    // This must stop the test on a wrong size, because the record's length is read from bytes 6
    // and 7 of the header.
    ASSERT_EQ(header.size(), 9u);
    const Bytes record = nextReply(player);
    ASSERT_EQ(record.size(), readBe16(header, 6));
    // The 13 is the length of the name, so the record has 7 + 13 = 20 bytes, and that is the
    // number the header must announce.
    EXPECT_EQ(record, concat({Bytes{3, 2, 0x06, 17, 0, 0, 13}, bytesOf("SONG1234.MP3X")}));
  }
}

// A card in place gives 0x04 and a missing one 0x02 instead; the other conditions add a bit to
// that. Busy adds 0x40 to 0x04 for 0x44, and a disconnected player without a card has 0x80 + 0x02
// = 0x82.
TEST(StatusByte, LinkCheckAndFetchReportTheState) {
  struct Case {
    const char* name;
    std::function<void(PlayerState&)> set;
    uint8_t status;
  };
  const Case cases[] = {
      {"card in place", [](PlayerState&) {}, 0x04},
      {"no card", [](PlayerState& s) { s.cardPresent = false; }, 0x02},
      {"write-protected", [](PlayerState& s) { s.cardWriteProtected = true; }, 0x14},
      {"busy", [](PlayerState& s) { s.busy = true; }, 0x44},
      {"memory changed", [](PlayerState& s) { s.memoryChanged = true; }, 0x24},
      {"disconnected, no card",
       [](PlayerState& s) {
         s.disconnected = true;
         s.cardPresent = false;
       },
       0x82},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    VirtualClock clock;
    Player player(profileFor("QX-RB"), clock.source());
    // The state changes after the player is built, so the replies must reflect it as it is when
    // the command arrives.
    c.set(player.state());
    feed(player, frame({'L', 0x07}));
    // The link check puts a zero byte after the status and the fetch does not, hence LEN 4 here
    // and 3 below. The 0x07 that was sent does not come back.
    EXPECT_EQ(drain(player), (Bytes{'#', 0x00, 0x04, ':', c.status, 0x00, '.'}));
    feed(player, frame({'F'}));
    EXPECT_EQ(drain(player), (Bytes{'#', 0x00, 0x03, ':', c.status, '.'}));
  }
}

TEST(Settings, ClockIsTakenOnlyByClockModels) {
  // The year is big-endian, 0x07D3 = 2003. The weekday stands between month and day, so the bytes
  // after the year read January, weekday 3, day 1, 09:05:07.
  const Bytes newYear = frame({0xE2, 0x00, 0x07, 0xD3, 0x01, 0x03, 0x01, 0x09, 0x05, 0x07});
  VirtualClock clock;
  Player qx48v(profileFor("QX-48V"), clock.source());
  feed(qx48v, newYear);
  EXPECT_EQ(drain(qx48v), (Bytes{'#', 0x00, 0x03, ':', 0x00, '.'}));
  // The optional must hold a value before the next line dereferences it.
  ASSERT_TRUE(qx48v.state().clock.has_value());
  const auto& set = *qx48v.state().clock;
  EXPECT_EQ((std::array{int{set.year}, int{set.month}, int{set.weekday}, int{set.day},
                        int{set.hour}, int{set.minute}, int{set.second}}),
            (std::array{2003, 1, 3, 1, 9, 5, 7}));

  // A value out of range gets the same 0x02 as a model that takes no clock at all.
  feed(qx48v, frame({0xE2, 0x00, 0x07, 0xD3, 13, 0x03, 0x01, 0x09, 0x05, 0x07}));
  EXPECT_EQ(drain(qx48v), (Bytes{'#', 0x00, 0x03, ':', 0x02, '.'})) << "month 13";

  Player dvo(profileFor("DVO"), clock.source());
  feed(dvo, newYear);
  EXPECT_EQ(drain(dvo), (Bytes{'#', 0x00, 0x03, ':', 0x02, '.'}));
  EXPECT_FALSE(dvo.state().clock.has_value());
}

// The answer comes in two parts: a frame with the key value, then the text as bare bytes without a
// frame. They are fetched with nextReply one at a time, since drain could not show where the first
// ends.
TEST(Settings, KeyCodeIsAnsweredWithValueAndText) {
  VirtualClock clock;
  Player player(profileFor("KLB"), clock.source());
  player.state().keyValue = 9;
  player.state().keyText = "HELLO";
  feed(player, frame({0x92, 0x10, 0x01, 0x02, 0x05}));
  EXPECT_EQ(nextReply(player), (Bytes{'#', 0x00, 0x06, ':', 0x00, 9, 0x00, 5, '.'}));
  EXPECT_EQ(nextReply(player), bytesOf("HELLO"));
  ASSERT_EQ(player.state().keys.size(), 1u);
  // The code is sent high byte first: 0x01, 0x02 is stored as 0x0102, and the byte after it
  // becomes the parameter.
  EXPECT_EQ(player.state().keys[0].code, 0x0102);
  EXPECT_EQ(player.state().keys[0].parameter, 5);
}

// A font of 1000 bytes comes in chunks of 512 and 488; on USB the last one is padded.
TEST(Settings, SystemFontBytesFollowTheFrame) {
  const Bytes font = pattern(1000);
  for (Link link : {Link::Parallel, Link::Usb}) {
    SCOPED_TRACE(link == Link::Usb ? "usb" : "parallel");
    VirtualClock clock;
    Player player(profileFor("QX-63"), clock.source());
    // 7 is the font's code and the last four bytes are its size, big-endian: 0x000003E8 = 1000.
    feed(player, frame({0x92, 0x12, 7, 0x00, 0x00, 0x03, 0xE8}), link);
    EXPECT_EQ(drain(player), (Bytes{'#', 0x00, 0x03, ':', 0x00, '.'}));
    EXPECT_TRUE(player.inDataPhase());
    Bytes last(font.begin() + 512, font.end());
    // The 488 bytes left get 24 zeros on USB. The announced size tells the player where the font
    // ends, so the stored bytes must equal the font without those zeros.
    if (link == Link::Usb) last.resize(512, 0);
    feed(player, Bytes(font.begin(), font.begin() + 512), link);
    feed(player, last, link);
    EXPECT_FALSE(player.inDataPhase());
    ASSERT_EQ(player.state().fonts.size(), 1u);
    EXPECT_EQ(player.state().fonts[0].code, 7);
    EXPECT_EQ(player.state().fonts[0].bytes, font);
    // An identify command right after the font shows that the player reads frames again and that
    // no padding was left over to disturb them.
    feed(player, frame({'Y'}), link);
    EXPECT_EQ(drain(player).size(), 37u);
  }
}

TEST(Settings, VolumeLabelGoesToTheVolume) {
  VirtualClock clock;
  Player player(profileFor("QX-51"), clock.source(), MemorySetup{4u << 20, 4u << 20, {}});
  const Bytes accepted = {'#', 0x00, 0x04, ':', 0x90, 0x00, '.'};
  const Bytes refused = {'#', 0x00, 0x04, ':', 0x90, 0x01, '.'};
  // The letter after 0x16 picks the memory, M for internal and S for card; the rest is the label,
  // here VOX.
  feed(player, frame({0x90, 0x16, 'M', 'V', 'O', 'X'}));
  EXPECT_EQ(drain(player), accepted);
  EXPECT_EQ(player.memory(Memory::Internal)->label(), "VOX");
  // A FAT volume label holds 11 characters, so these 12 are refused.
  feed(player, frame(concat({Bytes{0x90, 0x16, 'M'}, bytesOf("TWELVE_CHARS")})));
  EXPECT_EQ(drain(player), refused);
  // Write protection concerns the card, so the next label is addressed to S; it must be refused
  // and the card's label stay empty.
  player.state().cardWriteProtected = true;
  feed(player, frame({0x90, 0x16, 'S', 'A'}));
  EXPECT_EQ(drain(player), refused);
  EXPECT_EQ(player.memory(Memory::Card)->label(), "");
}

}  // namespace
}  // namespace plyrsim::test
