// Status and settings commands against the simulated player.

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>

#include "SimRig.h"
#include "platform/Messages.h"

using namespace plyrlink;
using plyrtest::SimRig;

namespace {

// Runs status and settings commands on a connected SimRig and checks both sides: the frame the
// player received, and the values, messages and errors the engine gave. Tests connect first and
// only then set faults or prepared replies, so that these meet the command under test and not the
// connecting. In the frames spelled out here the two bytes after the first give the number of
// bytes that follow, the closing '.' included. connect() returns void for its fatal assertion,
// which ends only the helper.
void connect(SimRig& rig, int linkKind = kLinkUsb) {
  rig.engine->LinkKind = linkKind;
  ASSERT_EQ(rig.engine->base_Connect(), 1);
}

TEST(PlayerStatus, ReplyFormsPerModel) {
  struct Case {
    const char* model;
    const char* date;  // nullptr: the model's own
    // The player's ECC mode is set to true for all models, so false here means the engine does not
    // take it over from that model's reply.
    bool eccKept;
    std::string fileName;
  } cases[] = {
      {"QX-48V", nullptr, true, "LONGFILENAME"},      {"QX-RA", nullptr, true, "LONGFILENAME"},
      {"QX-270", nullptr, false, "LONGFILENAME"},     {"T37", "20000312", false, "LONGFILENAME"},
      {"T37", "20000311", false, "LONGFILENAME.MP3"}, {"KLB", nullptr, false, "LONGFILENAME.MP3"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.model) + " " + (c.date ? c.date : ""));
    SimRig rig(c.model);
    if (c.date) rig.sim.player.profile().date = c.date;
    for (int kind : {kLinkUsb, kLinkEcp}) {
      SCOPED_TRACE(kind);
      // The rig serves both link kinds, so the connection of the previous pass has to be closed
      // before the link kind changes.
      rig.engine->base_Disconnect();
      connect(rig, kind);
      plyrsim::PlayerState& s = rig.sim.player.state();
      s.playMode = 3;
      s.playOrder = 2;
      s.volume = 17;
      s.eccMode = true;
      s.cardPresent = false;
      s.cardWriteProtected = true;  // flags 0x12
      s.cardUnusable = false;
      s.currentFileName = "LONGFILENAME.MP3";
      ASSERT_EQ(rig.engine->base_GetPlayerStatus(), 1) << rig.seen.errorCodes().size();
      // A reference, so the checks after the second request see the new values through it.
      const ProcessState& p = rig.engine->process();
      EXPECT_EQ(p.playerMode, 3);
      EXPECT_EQ(p.playerOrder, 2);
      EXPECT_EQ(p.playerVolume, 17);
      EXPECT_FALSE(p.cardPresent);
      EXPECT_FALSE(p.cardUnusable);
      EXPECT_TRUE(rig.engine->WriteProtected);
      EXPECT_EQ(p.eccMode, c.eccKept);
      EXPECT_EQ(p.playerFileName, c.fileName);
      EXPECT_EQ(rig.seen.messages.back(), messageText(1130));

      // The next request finds a usable card again: the values follow the player.
      s.cardPresent = true;
      s.cardWriteProtected = false;
      s.cardUnusable = true;
      // All three card flags were turned round since the first request, so a value left over from
      // it would fail.
      ASSERT_EQ(rig.engine->base_GetPlayerStatus(), 1);
      EXPECT_TRUE(p.cardPresent);
      EXPECT_TRUE(p.cardUnusable);
      EXPECT_FALSE(rig.engine->WriteProtected);
    }
  }
}

TEST(PlayerStatus, ModelWithoutStatusCommandSendsNothing) {
  SimRig rig("WRT-K450");
  connect(rig);
  rig.engine->process().playerVolume = 9;
  const size_t sent = rig.sim.player.commands().size();
  // The clock keeps a running total that may include pauses made while connecting; only the
  // difference belongs to the status call.
  const uint64_t slept = rig.clock.sleptMs();
  // Counts as success: instead of a command the engine makes a 500 ms pause and leaves the process
  // values alone.
  EXPECT_EQ(rig.engine->base_GetPlayerStatus(), 1);
  EXPECT_EQ(rig.sim.player.commands().size(), sent);
  EXPECT_EQ(rig.clock.sleptMs() - slept, 500u);
  EXPECT_EQ(rig.engine->process().playerVolume, 9);
}

TEST(PlayerStatus, FailuresKeepTheOldValues) {
  SimRig rig("QX-48V");
  connect(rig);
  // A planted value that shows whether the failed request wrote to the process state.
  rig.engine->process().playerVolume = 9;
  rig.sim.player.faults().noAnswer = true;
  EXPECT_EQ(rig.engine->base_GetPlayerStatus(), 0);
  EXPECT_EQ(rig.seen.errorCodes(), std::vector<int>{79});
  EXPECT_EQ(rig.seen.errors[0].second, messageText(1132));
  EXPECT_EQ(rig.engine->process().playerVolume, 9);
}

TEST(PlayerStatus, VariableRecordTooShortIsInvalid) {
  SimRig rig("KLB");
  connect(rig);
  // A header announcing a 3-byte record: mode, order and flags, nothing more.
  rig.sim.player.faults().replyOverride = {'#', 0, 6, ':', 0x90, 'S', 0, 3, '.'};
  // The announced record ends before any volume, so this 9 must survive.
  rig.engine->process().playerVolume = 9;
  // The player's own record still follows; the engine reads only the 3 bytes announced.
  EXPECT_EQ(rig.engine->base_GetPlayerStatus(), 0);
  EXPECT_EQ(rig.seen.errorCodes(), std::vector<int>{34});
  EXPECT_EQ(rig.engine->process().playerVolume, 9);
}

TEST(CheckPlayer, AsksTheDockingStationOnly) {
  {
    SimRig rig("QX-48V");
    connect(rig);
    // Counted after connecting, so the comparison shows that this model answers without a single
    // frame.
    const size_t sent = rig.sim.player.commands().size();
    EXPECT_EQ(rig.engine->base_CheckPlayer(), 1);
    EXPECT_EQ(rig.sim.player.commands().size(), sent);
  }
  {
    SimRig rig("QX-L75");
    connect(rig);
    EXPECT_EQ(rig.engine->base_CheckPlayer(), 1);
    EXPECT_EQ(rig.sim.player.commands().back(), (std::vector<uint8_t>{'#', 0, 3, ':', 'I', '.'}));
    // A '?' in place of the ':' makes the same command fail.
    rig.sim.player.faults().replyOverride = {'#', 0, 3, '?', 0, '.'};
    EXPECT_EQ(rig.engine->base_CheckPlayer(), 0);
    EXPECT_EQ(rig.seen.errorCodes(), std::vector<int>{34});
    EXPECT_EQ(rig.seen.errors[0].second, messageText(1133));
  }
}

TEST(SetDateTime, SendsTheLocalTime) {
  SimRig rig("QX-48V");
  connect(rig);
  // The weekday stands between month and day and counts from Sunday as 0, so Wednesday is 3.
  rig.clock.setLocalTime({2003, 1, 3, 1, 9, 5, 7});  // Wednesday 1 January 2003, 09:05:07
  ASSERT_EQ(rig.engine->base_SetDateTime(), 1);
  // The year goes high byte first, 2003 being 0x07D3; the other fields take one byte each in the
  // clock's order. The length 0x0C covers the 12 bytes from ':' to '.'.
  const std::vector<uint8_t> expected = {'#',  0x00, 0x0C, ':',  0xE2, 0x00, 0x07, 0xD3,
                                         0x01, 0x03, 0x01, 0x09, 0x05, 0x07, '.'};
  EXPECT_EQ(rig.sim.player.commands().back(), expected);
  ASSERT_TRUE(rig.sim.player.state().clock.has_value());
  EXPECT_EQ(rig.sim.player.state().clock->year, 2003);
  EXPECT_EQ(rig.sim.player.state().clock->second, 7);
  EXPECT_EQ(rig.seen.messages.back(), "Ready...");
}

TEST(SetDateTime, OtherModelsAndRefusals) {
  {
    SimRig rig("QX-RA");
    connect(rig);
    const size_t sent = rig.sim.player.commands().size();
    // Events are counted as well as frames, because this model's refusal is silent: result 0 and
    // no report.
    const size_t reported = rig.seen.events.size();
    EXPECT_EQ(rig.engine->base_SetDateTime(), 0);
    EXPECT_EQ(rig.sim.player.commands().size(), sent);
    EXPECT_EQ(rig.seen.events.size(), reported);
  }
  {
    SimRig rig("QX-48V");
    connect(rig);
    rig.clock.setLocalTime({2003, 13, 3, 1, 9, 5, 7});  // the player refuses month 13
    EXPECT_EQ(rig.engine->base_SetDateTime(), 0);
    EXPECT_EQ(rig.seen.errorCodes(), std::vector<int>{131});
    EXPECT_EQ(rig.seen.errors[0].second, messageText(1194));
  }
}

TEST(VolumeLabel, FrameAndAnswers) {
  SimRig rig("QX-48V");
  connect(rig);
  // Memory 1 is sent as 'S' and memory 2, further down, as 'M'.
  ASSERT_EQ(rig.engine->base_SetVolumeLabel(1, "MYCARD"), 1);
  EXPECT_EQ(
      rig.sim.player.commands().back(),
      (std::vector<uint8_t>{'#', 0, 11, ':', 0x90, 0x16, 'S', 'M', 'Y', 'C', 'A', 'R', 'D', '.'}));
  EXPECT_EQ(rig.sim.player.memory(plyrsim::Memory::Card)->label(), "MYCARD");

  // An empty label is accepted; the '.' then directly follows the memory letter.
  ASSERT_EQ(rig.engine->base_SetVolumeLabel(2, ""), 1);
  EXPECT_EQ(rig.sim.player.commands().back(),
            (std::vector<uint8_t>{'#', 0, 5, ':', 0x90, 0x16, 'M', '.'}));

  // Replies 2 and 1 after 0x90 give the same error. The third has 0 there but starts with '!'
  // instead of '#', and that alone makes it a different one.
  struct Refusal {
    std::vector<uint8_t> reply;
    int code, message;
  } refusals[] = {
      {{'#', 0, 4, ':', 0x90, 2, '.'}, 5, 1015},
      {{'#', 0, 4, ':', 0x90, 1, '.'}, 5, 1015},
      {{'!', 0, 4, ':', 0x90, 0, '.'}, 21, 1039},
  };
  for (const Refusal& r : refusals) {
    // The rig is shared by all refusals, so old reports must go before the exact comparison.
    rig.seen.errors.clear();
    rig.sim.player.faults().replyOverride = r.reply;
    EXPECT_EQ(rig.engine->base_SetVolumeLabel(1, "X"), 0);
    ASSERT_EQ(rig.seen.errorCodes(), std::vector<int>{r.code});
    EXPECT_EQ(rig.seen.errors[0].second, messageText(r.message));
  }
  // A write-protected card: the player itself refuses.
  rig.seen.errors.clear();
  rig.sim.player.state().cardWriteProtected = true;
  EXPECT_EQ(rig.engine->base_SetVolumeLabel(1, "X"), 0);
  EXPECT_EQ(rig.seen.errorCodes(), std::vector<int>{5});
}

TEST(SendKey, ValueAndText) {
  SimRig rig("QX-48V");
  connect(rig);
  rig.sim.player.state().keyValue = 0x42;
  rig.sim.player.state().keyText = "PLAYING";
  uint16_t value = 0;
  std::string text;
  int32_t length = -1;
  // The first number is sent whole, as 0x12 0x34; of the second only the low byte goes out, so
  // 0x0156 arrives as 0x56.
  ASSERT_EQ(rig.engine->base_SendKey(0x1234, 0x0156, value, text, length), 1);
  EXPECT_EQ(rig.sim.player.commands().back(),
            (std::vector<uint8_t>{'#', 0, 7, ':', 0x92, 0x10, 0x12, 0x34, 0x56, '.'}));
  EXPECT_EQ(value, 0x42);
  EXPECT_EQ(length, 7);
  EXPECT_EQ(text, "PLAYING");

  // A 1 right after the ':' fails the key command, although the frame is otherwise well formed.
  rig.sim.player.faults().replyOverride = {'#', 0, 6, ':', 1, 0, 0, 0, '.'};
  EXPECT_EQ(rig.engine->base_SendKey(1, 0, value, text, length), 0);
  EXPECT_EQ(rig.seen.errorCodes(), std::vector<int>{35});
}

TEST(SystemFont, SentInChunksWithProgress) {
  const std::filesystem::path file =
      std::filesystem::temp_directory_path() / ("plyrlink-font-" + std::to_string(::getpid()));
  std::vector<uint8_t> font(1000);
  for (size_t i = 0; i < font.size(); ++i) font[i] = static_cast<uint8_t>(i * 7);
  // The temporary stream is closed at the end of this statement, so the file is complete before
  // the engine opens it.
  std::ofstream(file, std::ios::binary).write(reinterpret_cast<const char*>(font.data()), 1000);

  for (int kind : {kLinkUsb, kLinkEcp}) {
    SCOPED_TRACE(kind);
    SimRig rig("QX-48V");
    connect(rig, kind);
    // Only the low byte of the code reaches the player: 0x105 is stored as 0x05.
    ASSERT_EQ(rig.engine->base_RegisterSystemFont(file.string(), 0x105), 1);
    ASSERT_EQ(rig.sim.player.state().fonts.size(), 1u);
    EXPECT_EQ(rig.sim.player.state().fonts[0].code, 0x05);
    EXPECT_EQ(rig.sim.player.state().fonts[0].bytes, font);
    // Progress gives the bytes sent before each chunk: 0 before the first 512 and 512 before the
    // remaining 488. No report of 1000 follows.
    EXPECT_EQ(rig.seen.sent, (std::vector<std::pair<uint32_t, uint32_t>>{{0, 1000}, {512, 1000}}));
  }
  // Removed here on purpose before the last part, which uses the same path as a file that does not
  // exist.
  std::filesystem::remove(file);

  SimRig rig("QX-48V");
  connect(rig);
  EXPECT_EQ(rig.engine->base_RegisterSystemFont(file.string(), 1), 0);
  ASSERT_EQ(rig.seen.errorCodes(), std::vector<int>{76});
  // The error text is the path itself, not an entry of the message table.
  EXPECT_EQ(rig.seen.errors[0].second, file.string());
}

}  // namespace
