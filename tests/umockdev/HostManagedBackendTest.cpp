// The engine over the real libieee1284 register backend (host-managed arrangement) against the
// simulated player's IEEE 1284 port logic behind a umockdev /dev/parport0: connect, identify and
// list in each parallel mode, every handshake done register by register through ppdev ioctls.

#include <gtest/gtest.h>

#include <vector>

#include "FatVolume.h"
#include "SimRig.h"
#include "link/backends/Ieee1284Registers.h"
#include "link/backends/RealDeviceProvider.h"
#include "platform/EnvGuard.h"
#include "umockdev/Ieee1284PlayerHost.h"
#include "umockdev/UsbRig.h"

using namespace plyrlink;

namespace {

constexpr int kInternal = 2;

bool storeSong(plyrsim::Player& player, size_t bytes) {
  plyrsim::FatVolume* memory = player.memory(plyrsim::Memory::Internal);
  plyrsim::FatFileWriter writer;
  if (memory == nullptr ||
      memory->createFile("\\", "SONG.MP3", u"", plyrsim::fatDate(2003, 5, 17),
                         plyrsim::fatTime(12, 0, 0), writer) != plyrsim::FatStatus::Ok) {
    return false;
  }
  const std::vector<uint8_t> data(bytes, 0x5A);
  const bool written = writer.write(data.data(), data.size()) == plyrsim::FatStatus::Ok;
  writer.close();
  return written;
}

// The backend on its own: the port libieee1284 lists, its registers, and what it reports.
TEST(HostManagedRegisters, ReportThePortWithoutFifoOrDma) {
  plyrtest::Testbed bed;
  plyrsim::Player player(plyrsim::profileFor("QX-48V"), plyrtest::realTime());
  plyrsim::Ieee1284Peripheral peripheral(player, plyrtest::realTime());
  plyrtest::Ieee1284PlayerHost host(bed, peripheral);
  ASSERT_TRUE(host.ready());

  Ieee1284Registers regs("parport0", 1);
  ASSERT_TRUE(regs.openDriver());
  PortResources resources;
  ASSERT_TRUE(regs.allocate(true, "LPT1", resources));
  EXPECT_EQ(resources.base, plyrtest::Ieee1284PlayerHost::kBase);
  EXPECT_FALSE(resources.fifo);
  EXPECT_EQ(resources.dmaChannel, 0u);
  EXPECT_EQ(regs.status(), 0xD8);  // an idle peripheral in compatibility mode
  regs.setControl(0x2C);
  EXPECT_EQ(peripheral.control(), 0x2C);  // the data direction reached the port too
  EXPECT_EQ(regs.control(), 0x2C);
  regs.setData(0xA5);
  EXPECT_EQ(regs.data(), 0xA5);
  regs.release();
  regs.closeDriver();
  EXPECT_EQ(regs.status(), 0);  // no access once the port is let go
  EXPECT_GT(host.claims(), 0u);
}

class HostManagedBackend : public ::testing::TestWithParam<int> {};

TEST_P(HostManagedBackend, ConnectsIdentifiesAndLists) {
  test::EnvGuard env;
  env.set("PLYRLINK_PARPORT", "host");
  resetProcessState();
  plyrtest::Testbed bed;
  VirtualClock clock;
  plyrsim::Player player(plyrsim::profileFor("QX-48V"), plyrtest::timeOf(clock));
  plyrsim::Ieee1284Peripheral peripheral(player, plyrtest::timeOf(clock));
  plyrtest::Ieee1284PlayerHost host(bed, peripheral);
  ASSERT_TRUE(host.ready());
  ASSERT_TRUE(storeSong(player, 4321));

  RealDeviceProvider devices;
  ASSERT_FALSE(devices.driverManaged());
  plyrtest::Recorded seen;
  PlayerEngine e(clock, devices);
  e.setNotifications(&seen);
  e.LinkKind = GetParam();
  ASSERT_EQ(e.base_Connect(), 1) << ::testing::PrintToString(seen.errors);
  EXPECT_EQ(e.process().playerModel, player.profile().model);
  EXPECT_EQ(e.process().playerVersion, player.profile().version);
  ASSERT_EQ(e.base_ListDir(kInternal, "\\"), 1) << ::testing::PrintToString(seen.errors);
  const FileList& list = e.fileList(kInternal);
  ASSERT_EQ(list.count, 1);
  EXPECT_EQ(list.entries[0].shortName, "SONG.MP3");
  EXPECT_EQ(list.entries[0].size, 4321u);
  e.base_Disconnect();
  e.setNotifications(nullptr);
  EXPECT_TRUE(seen.errors.empty()) << ::testing::PrintToString(seen.errors);

  // Every byte went by handshake: the backend reports neither FIFO nor DMA.
  EXPECT_GT(peripheral.negotiations(), 0);
  EXPECT_GT(peripheral.bytesByHandshake(), 0u);
  EXPECT_GT(peripheral.bytesToHostByHandshake(), 0u);
  EXPECT_EQ(peripheral.bytesByFifo() + peripheral.bytesByDma(), 0u);
  EXPECT_EQ(peripheral.bytesToHostByFifo() + peripheral.bytesToHostByDma(), 0u);
  EXPECT_GT(host.claims(), 0u);
  EXPECT_GT(host.registerCalls(), peripheral.bytesByHandshake());
  EXPECT_EQ(peripheral.phase(), plyrsim::Ieee1284Peripheral::Phase::Compatibility);
}

INSTANTIATE_TEST_SUITE_P(Modes, HostManagedBackend,
                         ::testing::Values(kLinkEcp, kLinkEpp, kLinkByte), [](const auto& info) {
                           return info.param == kLinkEcp   ? "Ecp"
                                  : info.param == kLinkEpp ? "Epp"
                                                           : "Byte";
                         });

}  // namespace
