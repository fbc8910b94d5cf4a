// The engine over the real ppdev backend (driver-managed arrangement) against the simulated
// player behind a umockdev /dev/parport0: connect, identify and list in each parallel mode.

#include <gtest/gtest.h>

#include "SimRig.h"
#include "link/backends/DeviceNodeLock.h"
#include "link/backends/PpdevDriver.h"
#include "link/backends/RealDeviceProvider.h"
#include "platform/EnvGuard.h"
#include "umockdev/PpdevPlayerHost.h"
#include "umockdev/UsbRig.h"

using namespace plyrlink;

namespace {

constexpr int kInternal = 2;

class ParallelBackend : public ::testing::TestWithParam<int> {};

TEST_P(ParallelBackend, ConnectsIdentifiesAndLists) {
  test::EnvGuard env;
  env.set("PLYRLINK_PARPORT", "driver");
  env.set("PLYRLINK_PARPORT_DEVICE", nullptr);
  resetProcessState();
  plyrtest::Testbed bed;
  VirtualClock clock;
  plyrsim::Player player(plyrsim::profileFor("QX-48V"), plyrtest::timeOf(clock));
  plyrsim::ByteStreamPort stream(player);
  plyrtest::PpdevPlayerHost host(bed, player, stream);
  ASSERT_TRUE(host.ready());

  RealDeviceProvider devices;
  plyrtest::Recorded seen;
  PlayerEngine e(clock, devices);
  e.setNotifications(&seen);
  e.LinkKind = GetParam();
  ASSERT_EQ(e.base_Connect(), 1) << ::testing::PrintToString(seen.errors);
  EXPECT_EQ(e.process().playerModel, player.profile().model);
  ASSERT_EQ(e.base_ListDir(kInternal, "\\"), 1) << ::testing::PrintToString(seen.errors);
  EXPECT_EQ(e.fileList(kInternal).count, 0);
  EXPECT_GT(host.calls(), 0u);
  e.base_Disconnect();
  e.setNotifications(nullptr);
}

INSTANTIATE_TEST_SUITE_P(Modes, ParallelBackend, ::testing::Values(kLinkEcp, kLinkEpp, kLinkByte));

// A second holder of the port is told at once that it is busy, instead of waiting in the
// kernel's claim for the first to finish; once the first lets go, the port is free again. (The
// test's host of the node cannot serve a second open of the player after the first, so the
// release is seen through the lock.)
TEST(ParallelBackendPort, OneHolderAtATime) {
  plyrtest::Testbed bed;
  VirtualClock clock;
  plyrsim::Player player(plyrsim::profileFor("QX-48V"), plyrtest::timeOf(clock));
  plyrsim::ByteStreamPort stream(player);
  plyrtest::PpdevPlayerHost host(bed, player, stream);
  ASSERT_TRUE(host.ready());

  std::string reported;
  PpdevDriver first(host.devnode(), &reported);
  PpdevDriver second(host.devnode(), &reported);
  ASSERT_TRUE(first.open(3, false));
  testing::internal::CaptureStderr();
  EXPECT_FALSE(second.open(3, false));
  EXPECT_FALSE(second.open(3, false));
  const std::string said = testing::internal::GetCapturedStderr();
  EXPECT_EQ(said, "plyrlink: the player on " + host.devnode() + " is in use by another program\n");
  first.close();
  DeviceNodeLock next;
  EXPECT_TRUE(next.acquire(host.devnode()));
}

}  // namespace
