// Raw pages by physical number against the simulated player: round trips on each link and memory,
// the models that skip the commands, and the failures the player can cause.

#include <gtest/gtest.h>

#include "LinkCase.h"
#include "SimRig.h"
#include "platform/Messages.h"

using namespace plyrlink;
using plyrsim::Memory;
using plyrsim::PhysicalPages;
using plyrtest::LinkCase;
using plyrtest::SimRig;
using Bytes = std::vector<uint8_t>;

namespace {

constexpr int kCard = 1;
constexpr int kInternal = 2;

// ASSERT_EQ only returns from this helper, so after a failed connect the calling test still runs
// on with the failure recorded.
void connect(SimRig& rig, int linkKind) {
  rig.engine->LinkKind = linkKind;
  ASSERT_EQ(rig.engine->base_Connect(), 1);
}

// A page whose data and spare bytes all differ from their neighbours'.
Bytes patternedPage(uint8_t seed) {
  Bytes page(PhysicalPages::kPageBytes);
  // Since 31 * 256 is a multiple of 256, the first two terms alone would repeat every 256 bytes.
  // Adding i >> 8 shifts each run by one: with seed 1, byte 0 is 1 and byte 256 is 2, so swapped
  // 256-byte halves would show.
  for (size_t i = 0; i < page.size(); ++i) page[i] = static_cast<uint8_t>(seed + i * 31 + (i >> 8));
  return page;
}

// Gives the text of the first reported error, or an empty string when none was reported, so it can
// be streamed into any assertion.
std::string firstError(const SimRig& rig) {
  return rig.seen.errors.empty() ? "" : rig.seen.errors[0].second;
}

class PageRoundTrip : public ::testing::TestWithParam<LinkCase> {};

TEST_P(PageRoundTrip, WritesAndReadsBackPagesWithTheirSpareBytes) {
  SimRig rig("QX-L75", GetParam().driverManaged);
  connect(rig, GetParam().kind);
  PlayerEngine& e = *rig.engine;
  const struct {
    int memory;
    Memory which;
    uint32_t number;
  } cases[] = {
      {kCard, Memory::Card, 0}, {kCard, Memory::Card, 0xFF03}, {kInternal, Memory::Internal, 7}};
  // Each case gets its own seed, so a page stored under the wrong number or memory cannot pass for
  // the right one.
  uint8_t seed = 1;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.number);
    const Bytes page = patternedPage(seed++);
    ASSERT_EQ(e.base_WritePhysicalBlock(c.memory, c.number, page), 1) << firstError(rig);
    // The simulator's store is checked before reading back through the engine; otherwise a write
    // and a read that went wrong in the same way could cancel out.
    const PhysicalPages::Page stored = rig.state().pages.read(c.which, c.number);
    EXPECT_EQ(Bytes(stored.begin(), stored.end()), page);
    Bytes back;
    ASSERT_EQ(e.base_ReadPhysicalBlock(c.memory, c.number, back), 1) << firstError(rig);
    EXPECT_EQ(back, page);
  }
  // Nothing leaked into the other memory's page of the same number.
  EXPECT_EQ(rig.state().pages.read(Memory::Internal, 0)[0], 0xFF);
  EXPECT_EQ(rig.state().pages.written(), 3u);
  EXPECT_TRUE(rig.seen.errors.empty());
  EXPECT_NE(std::find(rig.seen.messages.begin(), rig.seen.messages.end(), messageText(1116)),
            rig.seen.messages.end());
  EXPECT_NE(std::find(rig.seen.messages.begin(), rig.seen.messages.end(), messageText(1121)),
            rig.seen.messages.end());
}

INSTANTIATE_TEST_SUITE_P(Links, PageRoundTrip,
                         ::testing::Values(LinkCase{kLinkUsb, true}, LinkCase{kLinkEcp, true},
                                           LinkCase{kLinkEcp, false}),
                         plyrtest::linkCaseName);

TEST(PhysicalBlocks, FramesCarryTheLowerCaseMemoryAndTheBigEndianNumber) {
  SimRig rig("QX-L75");
  connect(rig, kLinkUsb);
  // Four different bytes in the number make any swap of byte order visible. The write is expected
  // to fail, yet its request is still recorded as the last command.
  ASSERT_EQ(rig.engine->base_WritePhysicalBlock(kCard, 0x01020304, patternedPage(9)), 0);
  // The length 8 counts from the ':' through the closing '.': one colon, memory, command, four
  // number bytes and the full stop.
  const Bytes expected = {'#', 0, 8, ':', 's', 'W', 1, 2, 3, 4, '.'};
  EXPECT_EQ(rig.sim.player.commands().back(), expected);
}

TEST(PhysicalBlocks, ModelsWithoutBlockCommandsSucceedWithoutTouchingThePlayer) {
  const struct {
    const char* model;
    // The last case is a model that does send block commands in the other tests, so there it is
    // the version that turns them off.
    const char* version;
  } cases[] = {{"QX-RB", "1.02"}, {"QX-48V", "1.02"}, {"QX-L75", "1.0.0.0"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.model);
    SimRig rig(c.model);
    rig.sim.player.profile().version = c.version;
    connect(rig, kLinkUsb);
    // Counted after connecting, so that only frames sent by the two block calls could change it.
    const size_t before = rig.sim.player.commands().size();
    Bytes page;
    EXPECT_EQ(rig.engine->base_ReadPhysicalBlock(kCard, 0, page), 1);
    EXPECT_EQ(rig.engine->base_WritePhysicalBlock(kCard, 0, patternedPage(1)), 1);
    EXPECT_EQ(rig.sim.player.commands().size(), before);
    EXPECT_EQ(rig.state().pages.written(), 0u);
  }
}

TEST(PhysicalBlocks, PageOutsideTheMemoryIsRefusedAsASuspiciousEnding) {
  SimRig rig("QX-L75");
  connect(rig, kLinkUsb);
  // Pages count from 0 with 512 data bytes each, so this quotient is the first number past the
  // end: a card of 1048576 bytes has pages 0 to 2047, and 2048 is refused.
  const uint32_t pastTheCard = static_cast<uint32_t>(rig.sim.player.profile().cardBytes / 512);
  EXPECT_EQ(rig.engine->base_WritePhysicalBlock(kCard, pastTheCard, patternedPage(2)), 0);
  ASSERT_EQ(rig.seen.errors.size(), 1u);
  EXPECT_EQ(rig.seen.errors[0], std::make_pair(52, messageText(1040)));
  EXPECT_EQ(rig.state().pages.written(), 0u);
}

TEST(PhysicalBlocks, PageOfTheWrongSizeIsRefusedBeforeAnythingIsSent) {
  SimRig rig("QX-L75");
  connect(rig, kLinkUsb);
  const size_t before = rig.sim.player.commands().size();
  // 512 bytes are the data without the spare bytes; the engine wants a whole page of kPageBytes.
  EXPECT_EQ(rig.engine->base_WritePhysicalBlock(kCard, 0, Bytes(512)), 0);
  EXPECT_EQ(rig.sim.player.commands().size(), before);
  EXPECT_EQ(rig.seen.errorCodes(), std::vector<int>{92});
}

// The echo replaces the player's answer to the request that follows the progress message.
struct EchoHook : plyrtest::Recorded {
  SimRig* rig = nullptr;
  Bytes echo;
  void onMessage(const std::string& text) override {
    Recorded::onMessage(text);
    // Arming the override only at this message keeps it from being used up by an earlier exchange.
    if (text == messageText(1116) || text == messageText(1121))
      rig->sim.player.faults().replyOverride = echo;
  }
};

TEST(PhysicalBlocks, EchoDifferingInAnyByteIsAConfirmError) {
  // The correct echo for reading card page 5 is '#', 0, 8, ':', 's', 'R', 0, 0, 0, 5, '.', and
  // each entry changes one byte of it.
  const Bytes echoes[] = {
      {'#', 0, 9, ':', 's', 'R', 0, 0, 0, 5, '.'},  // only the length differs
      {'#', 0, 8, ':', 'm', 'R', 0, 0, 0, 5, '.'},  // the memory
      {'#', 0, 8, ':', 's', 'R', 0, 0, 1, 5, '.'},  // the number
  };
  for (const Bytes& echo : echoes) {
    SimRig rig("QX-L75");
    connect(rig, kLinkUsb);
    EchoHook hook;
    hook.rig = &rig;
    hook.echo = echo;
    // From here on errors are collected in the hook, not in rig.seen, which is why the checks
    // below look at hook.errors.
    rig.engine->setNotifications(&hook);
    Bytes page;
    EXPECT_EQ(rig.engine->base_ReadPhysicalBlock(kCard, 5, page), 0);
    ASSERT_EQ(hook.errors.size(), 1u);
    EXPECT_EQ(hook.errors[0], std::make_pair(3, messageText(1075)));
    EXPECT_TRUE(page.empty());
  }
}

TEST(PhysicalBlocks, SilentPlayerFailsWithTheAckErrorOfEachDirection) {
  SimRig rig("QX-L75");
  connect(rig, kLinkUsb);
  // Set after connecting, since the connection itself must succeed first.
  rig.sim.player.faults().noAnswer = true;
  Bytes page;
  EXPECT_EQ(rig.engine->base_ReadPhysicalBlock(kCard, 1, page), 0);
  EXPECT_EQ(rig.engine->base_WritePhysicalBlock(kCard, 1, patternedPage(3)), 0);
  ASSERT_EQ(rig.seen.errors.size(), 2u);
  EXPECT_EQ(rig.seen.errors[0], std::make_pair(65, messageText(1118)));
  EXPECT_EQ(rig.seen.errors[1], std::make_pair(71, messageText(1123)));
}

TEST(PhysicalBlocks, StopRequestedEndsQuietlyBeforeTheRequest) {
  SimRig rig("QX-L75");
  connect(rig, kLinkUsb);
  const size_t before = rig.sim.player.commands().size();
  rig.engine->StopRequested = 1;
  Bytes page;
  // Both calls return 0 as for a failure; only the absence of a reported error tells a stop from
  // one. The flag must also outlast the read, or the write after it would send its request.
  EXPECT_EQ(rig.engine->base_ReadPhysicalBlock(kCard, 1, page), 0);
  EXPECT_EQ(rig.engine->base_WritePhysicalBlock(kCard, 1, patternedPage(4)), 0);
  EXPECT_EQ(rig.sim.player.commands().size(), before);
  EXPECT_TRUE(rig.seen.errors.empty());
}

}  // namespace
