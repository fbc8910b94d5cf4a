// The voice coder's tables written to the simulated QX-L player: what arrives on each link, the
// status byte the player ends with, and acknowledgements that go wrong.

#include <gtest/gtest.h>

#include <algorithm>

#include "LinkCase.h"
#include "SimRig.h"
#include "engine/VoiceTables.h"
#include "platform/Messages.h"

using namespace plyrlink;
using plyrtest::LinkCase;
using plyrtest::SimRig;
using Bytes = std::vector<uint8_t>;

namespace {

// The link kind has to be set before base_Connect(), which connects over it. The helper returns
// void because ASSERT_EQ can only be used in such functions.
void connect(SimRig& rig, int linkKind) {
  rig.engine->LinkKind = linkKind;
  ASSERT_EQ(rig.engine->base_Connect(), 1);
}

// The table as the player should hold it: padded with zeros to whole 512-byte blocks.
template <size_t N>
Bytes padded(const std::array<uint8_t, N>& table, size_t total) {
  Bytes bytes(table.begin(), table.end());
  // The encoding table grows from 8128 to 8192 bytes, 64 zeros that complete 16 blocks; the
  // decoding table grows from 8460 to 8704, 244 zeros that complete 17. A total below the table's
  // size would cut the table instead.
  bytes.resize(total, 0);
  return bytes;
}

class VoiceTables : public ::testing::TestWithParam<LinkCase> {};

TEST_P(VoiceTables, PlayerReceivesBothTablesPaddedToWholeBlocks) {
  SimRig rig("QX-L75", GetParam().driverManaged);
  connect(rig, GetParam().kind);
  ASSERT_EQ(rig.engine->WriteEncodingData(), 1);
  ASSERT_EQ(rig.engine->WriteDecodingData(), 1);
  EXPECT_EQ(rig.state().encodingTable, padded(encodingTable(), 8192));
  EXPECT_EQ(rig.state().decodingTable, padded(decodingTable(), 8704));
  const auto& commands = rig.sim.player.commands();
  // The two bytes before the final '.' are the padded size, high byte first: 0x2000 is 8192 here
  // and 0x2200 is 8704 in the decoding request. A change to the padding must therefore show up in
  // both the request and the data.
  const Bytes encodingRequest = {'#', 0, 6, ':', 'V', 'E', 0x20, 0x00, '.'};
  const Bytes decodingRequest = {'#', 0, 6, ':', 'V', 'D', 0x22, 0x00, '.'};
  // Exactly one request per table, so a repeated request fails the test even if the data arrive
  // intact.
  EXPECT_EQ(std::count(commands.begin(), commands.end(), encodingRequest), 1);
  EXPECT_EQ(std::count(commands.begin(), commands.end(), decodingRequest), 1);
  EXPECT_TRUE(rig.seen.errors.empty());
  // back() needs a non-empty list. Message 1026 must be the last one, while 1104 may stand
  // anywhere.
  ASSERT_FALSE(rig.seen.messages.empty());
  EXPECT_EQ(rig.seen.messages.back(), messageText(1026));
  EXPECT_NE(std::find(rig.seen.messages.begin(), rig.seen.messages.end(), messageText(1104)),
            rig.seen.messages.end());
}

// ECP runs both with and without a managing driver, USB only with one.
INSTANTIATE_TEST_SUITE_P(Links, VoiceTables,
                         ::testing::Values(LinkCase{kLinkUsb, true}, LinkCase{kLinkEcp, true},
                                           LinkCase{kLinkEcp, false}),
                         plyrtest::linkCaseName);

TEST(VoiceData, TablesHaveTheirFixedSizesAndDifferentContents) {
  EXPECT_EQ(encodingTable().size(), 8128u);
  EXPECT_EQ(decodingTable().size(), 8460u);
  // The comparison runs over the 8128 bytes of the shorter table, so it must stay the first range;
  // starting from the longer one would read past the end of the other.
  EXPECT_FALSE(std::equal(encodingTable().begin(), encodingTable().end(), decodingTable().begin()));
  EXPECT_GT(std::count(encodingTable().begin(), encodingTable().end(), 0), 0);
  EXPECT_LT(std::count(encodingTable().begin(), encodingTable().end(), 0), 200);
}

// The highest error bit decides: 0xC0 has both 0x80 and 0x40 set and reports 57, and 0x60 reports
// 56 although 0x20 is set too. 0x04 and 0x08 alone still count as success, and 0x28 fails only for
// its 0x20.
TEST(VoiceData, FinalStatusBitsAreLookedAtInTheirOrder) {
  const struct {
    uint8_t status;
    int result;
    int code;  // 0: no error
    int message;
  } cases[] = {
      {0x00, 1, 0, 0},     {0x04, 1, 0, 0},     {0x08, 1, 0, 0},
      {0x80, 0, 57, 1027}, {0xC0, 0, 57, 1027}, {0x40, 0, 56, 1054},
      {0x60, 0, 56, 1054}, {0x20, 0, 32, 1055}, {0x28, 0, 32, 1055},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.status));
    for (const bool encoding : {true, false}) {
      // A fresh rig for both directions keeps the error list to a single write, which the count of
      // one below relies on.
      SimRig rig("QX-L75");
      connect(rig, kLinkUsb);
      rig.state().voiceTableStatus = c.status;
      const int result =
          encoding ? rig.engine->WriteEncodingData() : rig.engine->WriteDecodingData();
      EXPECT_EQ(result, c.result);
      if (c.code == 0) {
        EXPECT_TRUE(rig.seen.errors.empty());
      } else {
        ASSERT_EQ(rig.seen.errors.size(), 1u);
        EXPECT_EQ(rig.seen.errors[0], std::make_pair(c.code, messageText(c.message)));
      }
    }
  }
}

// The last block has its own codes. Encoding sends 16 blocks, so block 15 counted from 0 is the
// last and gives 75 or 25, where block 4 gives 70 or 23. Decoding sends 17, so its last is block
// 16.
TEST(VoiceData, WrongOrMissingBlockAcknowledgementFails) {
  const struct {
    bool encoding;
    int block;
    uint8_t replacement;  // 0: no acknowledgement at all
    int code;
    int message;
  } cases[] = {
      {false, 4, 0, 69, 1091},  {false, 4, '?', 22, 1092},  {true, 4, 0, 70, 1102},
      {true, 4, '?', 23, 1103}, {true, 15, 0, 75, 1106},    {true, 15, '?', 25, 1107},
      {false, 16, 0, 74, 1094}, {false, 16, '?', 24, 1095},
  };
  for (const auto& c : cases) {
    // The message number differs in each case, so it is enough to name the failing one.
    SCOPED_TRACE(c.message);
    SimRig rig("QX-L75");
    connect(rig, kLinkUsb);
    rig.state().voiceAckReplacedAt = c.block;
    rig.state().voiceAckReplacement = c.replacement;
    EXPECT_EQ(c.encoding ? rig.engine->WriteEncodingData() : rig.engine->WriteDecodingData(), 0);
    ASSERT_EQ(rig.seen.errors.size(), 1u);
    EXPECT_EQ(rig.seen.errors[0], std::make_pair(c.code, messageText(c.message)));
  }
}

TEST(VoiceData, StopRequestedSendsNothing) {
  SimRig rig("QX-L75");
  connect(rig, kLinkUsb);
  // Connecting has already sent commands, so the count is taken after it and compared for
  // equality, not with zero.
  const size_t before = rig.sim.player.commands().size();
  rig.engine->StopRequested = 1;
  EXPECT_EQ(rig.engine->WriteEncodingData(), 0);
  EXPECT_EQ(rig.engine->WriteDecodingData(), 0);
  EXPECT_EQ(rig.sim.player.commands().size(), before);
  // A requested stop returns 0 like a failure but reports no error.
  EXPECT_TRUE(rig.seen.errors.empty());
}

}  // namespace
