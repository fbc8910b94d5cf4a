/*
 * Exercises the simulated player through its USB face: bulk writes deliver command frames, bulk
 * reads fetch the replies, and control requests report readiness and are logged. The fixture
 * stacks a clock, a player and a device on top of that player, so a test can compare what a
 * transfer returned with what the player recorded. Faults are switched on directly in the player
 * or the device between calls. A reply has to be provoked by a write before it can be read, and a
 * read with nothing waiting comes back empty.
 */
#include <gtest/gtest.h>

#include "SimTestSupport.h"

namespace plyrsim::test {
namespace {

// LEN is 3 for the single body byte 'Y' plus the two length bytes themselves.
const Bytes kIdentify = {'#', 0x00, 0x03, ':', 'Y', '.'};

// The host pads every write to whole 64-byte packets.
Bytes packet(const Bytes& bytes, size_t size = 64) {
  // Resizing fills with zeros but would also cut, so size must not be smaller than the bytes
  // given.
  Bytes out = bytes;
  out.resize(size, 0);
  return out;
}

class UsbTest : public ::testing::Test {
 protected:
  // The order of these members matters: the player's time source points at the clock, and the
  // device is built on the player.
  VirtualClock clock;
  Player player{profileFor("QX-RA"), clock.source()};  // OUT pipe 0, IN pipe 1
  UsbPlayerDevice usb{player};

  int write(const Bytes& bytes, int pipe = 0) {
    return usb.bulkOut(pipe, bytes.data(), bytes.size());
  }
  Bytes read(size_t length, int pipe = 1) {
    // The 0xEE filling exposes bytes the device counts but did not write; with zeros they would
    // pass for padding.
    Bytes out(length, 0xEE);
    const int n = usb.bulkIn(pipe, out.data(), out.size());
    // A failed read becomes an empty result, so callers cannot tell it from a read of zero bytes.
    if (n < 0) return {};
    out.resize(static_cast<size_t>(n));
    return out;
  }
};

TEST_F(UsbTest, PipesFollowTheProductId) {
  struct Case {
    const char* model;
    int outPipe;
    int inPipe;
  };
  for (const Case& c : {Case{"QX-48VSM1", 1, 0}, Case{"DVOINT", 1, 0}, Case{"QX-820", 1, 0},
                        Case{"QX-RA", 0, 1}, Case{"KLB", 0, 1}, Case{"T37", 0, 1}}) {
    SCOPED_TRACE(c.model);
    Player p(profileFor(c.model), clock.source());
    UsbPlayerDevice device(p);
    EXPECT_EQ(device.productId(), p.profile().usbProductId);
    const Bytes out = packet(kIdentify);
    // A write to the IN pipe must fail without reaching the player, which the empty command list
    // confirms before the same bytes go to the right pipe.
    EXPECT_EQ(device.bulkOut(c.inPipe, out.data(), out.size()), -1);
    EXPECT_TRUE(p.commands().empty());
    EXPECT_EQ(device.bulkOut(c.outPipe, out.data(), out.size()), 64);
    ASSERT_EQ(p.commands().size(), 1u);
    Bytes in(64);
    EXPECT_EQ(device.bulkIn(c.outPipe, in.data(), in.size()), -1);
    EXPECT_EQ(device.bulkIn(c.inPipe, in.data(), in.size()), 64);
    // The identify reply has 37 bytes; the device fills the read up to the 64 asked for with
    // zeros.
    EXPECT_EQ(in, packet(identifyReply("1.02", "20030517", c.model)));
  }
}

TEST_F(UsbTest, ReadsComeInExactLengthsAndSplitLongReplies) {
  EXPECT_TRUE(read(64).empty()) << "nothing to read times out";
  ASSERT_EQ(write(packet(kIdentify)), 64);
  const Bytes whole = identifyReply("1.02", "20030517", "QX-RA");
  const Bytes first = read(16);
  const Bytes second = read(16);
  const Bytes third = read(16);
  EXPECT_EQ(concat({first, second}), Bytes(whole.begin(), whole.begin() + 32));
  // Two reads of 16 take 32 of the 37 bytes, so the third holds the last 5 and 11 zeros.
  EXPECT_EQ(third, packet(Bytes(whole.begin() + 32, whole.end()), 16));
  EXPECT_TRUE(read(16).empty());
}

TEST_F(UsbTest, OneReadCarriesOneReply) {
  // Two frames of 6 and 7 bytes travel in one write. The first read of 64 has room for both
  // replies but must return just the first, padded.
  ASSERT_EQ(write(concat({frame({'I'}), frame({'L', 4})})), 13);
  EXPECT_EQ(read(64), packet({'#', 0x00, 0x03, ':', 0x00, '.'}));
  EXPECT_EQ(read(64), packet({'#', 0x00, 0x04, ':', 0x04, 0x00, '.'}));
}

TEST_F(UsbTest, ControlRequestsAnswerAndAreLogged) {
  struct Case {
    uint8_t request;
    uint16_t value;
    uint16_t index;
    int polls;
    int aborts;
  };
  // The device is shared by all rows, so polls and aborts are running totals and the rows depend
  // on their order. Index 0xFFFF marks a poll, unless the value is 0xFFFF too, which makes it an
  // abort and leaves the poll count at 2.
  const Case cases[] = {
      {0, 0, 7, 0, 0},            // command-phase write, sequence 7
      {1, 2, 8, 0, 0},            // data-phase write, third try
      {2, 0, 9, 0, 0},            // read
      {3, 0, 10, 0, 0},           // large-packet write
      {0, 0, 0xFFFF, 1, 0},       // poll
      {0, 3, 0xFFFF, 2, 0},       // poll, retried
      {0, 0xFFFF, 0xFFFF, 2, 1},  // abort
  };
  for (const Case& c : cases) {
    uint8_t status = 0;
    ASSERT_TRUE(usb.controlIn(c.request, c.value, c.index, status));
    EXPECT_EQ(status, UsbPlayerDevice::kStatusReady);
    EXPECT_EQ(usb.polls(), c.polls);
    EXPECT_EQ(usb.aborts(), c.aborts);
    const auto& last = usb.announcements().back();
    EXPECT_EQ(last.request, c.request);
    EXPECT_EQ(last.value, c.value);
    EXPECT_EQ(last.index, c.index);
    EXPECT_EQ(last.status, status);
  }
  EXPECT_EQ(usb.announcements().size(), std::size(cases));
  uint8_t status = 0;
  EXPECT_FALSE(usb.controlIn(4, 0, 0, status)) << "no such request";
}

TEST_F(UsbTest, StatusBelowReadyWhenBusyOrFrameIncomplete) {
  uint8_t status = 0xFF;
  player.faults().busy = true;
  for (uint8_t request : {0, 1, 2, 3}) {
    ASSERT_TRUE(usb.controlIn(request, 0, 1, status));
    EXPECT_LT(status, 0x40);
  }
  player.faults().busy = false;

  // The frame stops after its header, so the status stays pending until the second write brings
  // 'Y' and the closing '.'.
  ASSERT_EQ(write({'#', 0x00, 0x03, ':'}), 4);
  ASSERT_TRUE(usb.controlIn(0, 0, 0xFFFF, status));
  EXPECT_EQ(status, UsbPlayerDevice::kStatusPending);
  ASSERT_EQ(write({'Y', '.'}), 2);
  ASSERT_TRUE(usb.controlIn(0, 0, 0xFFFF, status));
  EXPECT_EQ(status, UsbPlayerDevice::kStatusReady);
}

TEST_F(UsbTest, DataWithoutAnnouncementIsTaken) {
  // The zeros behind the 6-byte frame must not count as commands: three writes leave exactly
  // three.
  for (int i = 0; i < 3; ++i) ASSERT_EQ(write(packet(frame({'I'}), 1024)), 1024);
  EXPECT_EQ(player.commands().size(), 3u);
  EXPECT_TRUE(usb.announcements().empty());
}

TEST_F(UsbTest, GoneDeviceFailsEveryCall) {
  // Each pass tests one cause alone: first a dropped player on an attached device, then a detached
  // device whose player is fine.
  for (bool dropped : {true, false}) {
    SCOPED_TRACE(dropped);
    player.faults().dropped = dropped;
    usb.attached = dropped;  // one or the other
    uint8_t status = 0;
    EXPECT_FALSE(usb.controlIn(0, 0, 1, status));
    EXPECT_EQ(write(packet(kIdentify)), -1);
    EXPECT_TRUE(read(64).empty());
    EXPECT_EQ(usb.productId(), -1);
    usb.clearHalt();
    // Clearing a halt on a device that is gone is not counted, so the total is still 0 after both
    // passes.
    EXPECT_EQ(usb.clearHalts(), 0);
  }
  EXPECT_TRUE(player.commands().empty());
  // The last pass already left dropped false, so attaching is enough to bring the device back.
  usb.attached = true;
  usb.clearHalt();
  EXPECT_EQ(usb.clearHalts(), 1);
}

}  // namespace
}  // namespace plyrsim::test
