/*
 * Drives a ByteStreamPort joined to a simulated player and checks what the port records, refuses
 * and carries. The fixture builds clock, player and port in that order, because each later one is
 * constructed from the one before. A test opens the port, writes a request and reads back the
 * reply, while faults set on the port or the player must make the same calls fail.
 */
#include <gtest/gtest.h>

#include "SimTestSupport.h"

namespace plyrsim::test {
namespace {

class ByteStreamTest : public ::testing::Test {
 protected:
  VirtualClock clock;
  Player player{profileFor("QX-L75"), clock.source()};
  ByteStreamPort port{player};
};

TEST_F(ByteStreamTest, OpensOnceAndKeepsItsSettings) {
  ASSERT_TRUE(port.open(3, true));
  EXPECT_FALSE(port.open(3, true)) << "already open";
  port.setTimeout(300);
  port.setDelayedByte(true);
  port.setPortModel(true);
  EXPECT_TRUE(port.toForward());
  port.release();
  const auto& s = port.settings();
  EXPECT_TRUE(s.open);
  EXPECT_EQ(s.portMode, 3);
  EXPECT_TRUE(s.f2rOld);
  EXPECT_EQ(s.timeoutMs, 300u);
  EXPECT_TRUE(s.delayedByte);
  EXPECT_TRUE(s.portModel);
  EXPECT_EQ(s.forwardRequests, 1);
  EXPECT_EQ(s.releases, 1);
  port.close();
  EXPECT_FALSE(port.settings().open);
}

TEST_F(ByteStreamTest, OpenAndUsableFaults) {
  port.failOpen = true;
  EXPECT_FALSE(port.open(1, false));
  port.failOpen = false;
  ASSERT_TRUE(port.open(1, false));
  EXPECT_TRUE(port.usable());
  port.unusable = true;
  EXPECT_FALSE(port.usable());
}

TEST_F(ByteStreamTest, ReadReturnsWhatIsThereNow) {
  ASSERT_TRUE(port.open(3, false));
  uint8_t buffer[64];
  // Starts at 99 so that the 0 checked below must have been stored by the read: an empty port is a
  // success with no bytes.
  size_t got = 99;
  ASSERT_TRUE(port.read(buffer, sizeof buffer, got));
  EXPECT_EQ(got, 0u);

  const Bytes request = {'#', 0x00, 0x03, ':', 'Y', '.'};
  size_t written = 0;
  ASSERT_TRUE(port.write(request.data(), request.size(), written));
  EXPECT_EQ(written, request.size());
  // The reply is 37 bytes long. Asking for 30 gives 30, and asking for 34 more gives the remaining
  // 7 without failing.
  ASSERT_TRUE(port.read(buffer, 30, got));
  EXPECT_EQ(got, 30u);
  ASSERT_TRUE(port.read(buffer + 30, 34, got));
  EXPECT_EQ(got, 7u);
  EXPECT_EQ(Bytes(buffer, buffer + 37), identifyReply("1.02", "20030517", "QX-L75"));
}

TEST_F(ByteStreamTest, ClosedOrDroppedPortMovesNothing) {
  const Bytes request = {'#', 0x00, 0x03, ':', 'Y', '.'};
  uint8_t buffer[8];
  size_t n = 0;
  EXPECT_FALSE(port.write(request.data(), request.size(), n)) << "not open";
  ASSERT_TRUE(port.open(3, false));
  // Set after a successful open, so the failures below come from the drop alone.
  player.faults().dropped = true;
  EXPECT_FALSE(port.write(request.data(), request.size(), n));
  EXPECT_EQ(n, 0u);
  EXPECT_FALSE(port.read(buffer, sizeof buffer, n));
  EXPECT_FALSE(port.toForward());
  EXPECT_FALSE(port.usable());
  EXPECT_TRUE(player.commands().empty());
}

}  // namespace
}  // namespace plyrsim::test
