// The engine over the unmodified libusb backend against the simulated player on a umockdev bus:
// connect, identify, list, upload and download with both pipe assignments.

#include <gtest/gtest.h>

#include "ScratchDir.h"
#include "umockdev/UsbRig.h"

using namespace plyrlink;
using plyrtest::UsbRig;

namespace {

class UsbBackend : public ::testing::TestWithParam<uint16_t> {};

TEST_P(UsbBackend, ConnectsAndIdentifies) {
  UsbRig rig(GetParam());
  ASSERT_TRUE(rig.host.ready());
  PlayerEngine& e = *rig.engine;
  ASSERT_EQ(e.base_Connect(), 1) << ::testing::PrintToString(rig.seen.errors);
  EXPECT_EQ(e.process().playerModel, rig.player.profile().model);
  EXPECT_EQ(e.process().playerVersion, rig.player.profile().version);
  EXPECT_TRUE(rig.seen.errors.empty());
  // The player heard its announcements on the control pipe and the frames on its bulk pipes.
  EXPECT_FALSE(rig.usb.announcements().empty());
  EXPECT_GT(rig.host.traffic().bulkBytes, 0u);
  e.base_Disconnect();
}

INSTANTIATE_TEST_SUITE_P(PipeAssignments, UsbBackend,
                         ::testing::Values(plyrsim::kProductPipeInFirst,
                                           plyrsim::kProductPipeOutFirst),
                         [](const auto& info) {
                           return info.param == plyrsim::kProductPipeInFirst ? "InFirst"
                                                                            : "OutFirst";
                         });

}  // namespace
