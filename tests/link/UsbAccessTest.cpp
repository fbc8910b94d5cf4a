/*
 * Drives UsbAccess directly against the simulated player, without the engine. A test opens the
 * device, announces a transfer with usbRequest and only then moves bytes through a pipe. Two
 * results come back from a request: the return value says whether the player accepted it, and ok
 * says whether the call itself went through. UsbState carries the pipe numbers and the retry index
 * between calls.
 */
#include <gtest/gtest.h>

#include "link/UsbAccess.h"
#include "link/simulated/SimulatedDevices.h"

using namespace plyrlink;

namespace {

// Members are built in the order declared, and each takes references to earlier ones, so clock
// must stay before sim, and both before devices and usb.
struct UsbFixture {
  explicit UsbFixture(const std::string& model) : sim(model, clock) {}
  VirtualClock clock;
  SimulatedPlayer sim;
  SimulatedDeviceProvider devices{sim, clock, true};
  UsbState state;
  UsbAccess usb{state, devices, nullptr};
};

TEST(UsbAccess, PipesFollowTheProductId) {
  for (const char* model : {"QX-48V", "QX-RA"}) {
    SCOPED_TRACE(model);
    UsbFixture f(model);
    bool found = false;
    ASSERT_TRUE(f.usb.openUsbDevice(found));
    // Product id 0x5A04 reads on pipe 0 and writes on pipe 1; the other id has them swapped.
    const bool inFirst = f.sim.usb.productId() == 0x5A04;
    EXPECT_EQ(f.state.readPipe, inFirst ? 0 : 1);
    EXPECT_EQ(f.state.writePipe, inFirst ? 1 : 0);
    // The identify request goes through, so the simulated player agrees on the pipes.
    const uint8_t frame[64] = {'#', 0x00, 0x03, ':', 'Y', '.'};
    bool ok = false;
    ASSERT_TRUE(f.usb.usbRequest(kUsbCommandWrite, 0, ok));
    EXPECT_EQ(f.usb.usbPipeWrite(frame, sizeof frame, ok), sizeof frame);
    ASSERT_TRUE(f.usb.usbRequest(kUsbRead, 0, ok));
    uint8_t reply[64];
    EXPECT_EQ(f.usb.usbPipeRead(reply, sizeof reply, ok), sizeof reply);
    // Both model names begin with "QX", so one check at offset 23 serves both.
    EXPECT_EQ(std::string(reinterpret_cast<char*>(reply) + 23, 2), "QX");
  }
}

TEST(UsbAccess, BothProductIdsAreCoveredByTheModels) {
  VirtualClock clock;
  SimulatedPlayer a("QX-48V", clock), b("QX-RA", clock);
  EXPECT_EQ(a.usb.productId(), 0x5A04);
  EXPECT_NE(b.usb.productId(), 0x5A04);
}

TEST(UsbAccess, PollWithNothingAnnouncedSendsNoRequest) {
  UsbFixture f("QX-48V");
  bool found = false;
  ASSERT_TRUE(f.usb.openUsbDevice(found));
  bool ok = false;
  EXPECT_TRUE(f.usb.usbPoll(ok));
  EXPECT_TRUE(ok);
  EXPECT_TRUE(f.sim.usb.announcements().empty());
}

TEST(UsbAccess, RequestRecordCarriesRetryIndexAndSequence) {
  UsbFixture f("QX-48V");
  bool found = false;
  ASSERT_TRUE(f.usb.openUsbDevice(found));
  f.sim.player.faults().busy = true;
  bool ok = false;
  EXPECT_FALSE(f.usb.usbRequest(kUsbDataWrite, 7, ok));
  EXPECT_TRUE(ok);  // the call went through; the player said busy
  EXPECT_FALSE(f.usb.usbRequest(kUsbDataWrite, 7, ok));
  f.sim.player.faults().busy = false;
  EXPECT_TRUE(f.usb.usbRequest(kUsbDataWrite, 7, ok));
  const auto& seen = f.sim.usb.announcements();
  ASSERT_EQ(seen.size(), 3u);
  for (uint16_t i = 0; i < 3; ++i) {
    EXPECT_EQ(seen[i].request, 1);
    EXPECT_EQ(seen[i].value, i);  // retry index counts failed announcements
    EXPECT_EQ(seen[i].index, 7);
  }
  // The accepted third request puts the index back to 0, so the next transfer starts a fresh
  // count.
  EXPECT_EQ(f.state.requestRetryIndex, 0);
  EXPECT_TRUE(f.usb.usbAbort());
  EXPECT_EQ(f.sim.usb.announcements().back().value, 0xFFFF);
  EXPECT_EQ(f.sim.usb.announcements().back().index, 0xFFFF);
}

TEST(UsbAccess, OpenFindsNothingOrRefusesASecondOpen) {
  UsbFixture f("QX-48V");
  f.sim.usb.attached = false;
  // Starts as true, so the check below proves that a failed open clears it.
  bool found = true;
  EXPECT_FALSE(f.usb.openUsbDevice(found));
  EXPECT_FALSE(found);
  f.sim.usb.attached = true;
  ASSERT_TRUE(f.usb.openUsbDevice(found));
  // The device is still open from the line above; a second open is refused until closeUsbDevice.
  EXPECT_FALSE(f.usb.openUsbDevice(found));
  f.usb.closeUsbDevice();
  EXPECT_FALSE(f.usb.isOpen());
}

}  // namespace
