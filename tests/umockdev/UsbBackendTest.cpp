// The engine over the unmodified libusb backend against the simulated player on a umockdev bus:
// connect, identify, list, upload and download with both pipe assignments.

#include <gtest/gtest.h>

#include "ScratchDir.h"
#include "umockdev/UsbRig.h"

using namespace plyrlink;
using plyrtest::UsbRig;

namespace {

// Upload, listing and download must use the same value to meet the same file.
constexpr int kInternal = 2;

// The parameter is the USB product id, which decides whether pipe 0 is the IN or the OUT endpoint.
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
  // The counter covers both directions, so this shows that bulk data moved, not which way.
  EXPECT_GT(rig.host.traffic().bulkBytes, 0u);
  e.base_Disconnect();
}

TEST_P(UsbBackend, UploadsListsAndDownloads) {
  UsbRig rig(GetParam());
  PlayerEngine& e = *rig.engine;
  plyrtest::ScratchDir dir;
  std::vector<uint8_t> data(100000);
  // Without i / 251 the pattern would repeat after 256 bytes. Byte 0 is 0, while byte 256 is 1792
  // + 1, which truncates to 1, so swapped blocks do not compare equal.
  for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<uint8_t>(i * 7 + i / 251);
  const std::string source = dir.write("my song.mp3", data);

  ASSERT_EQ(e.base_Connect(), 1) << ::testing::PrintToString(rig.seen.errors);
  ASSERT_EQ(e.base_ListDir(kInternal, "\\"), 1) << ::testing::PrintToString(rig.seen.errors);
  ASSERT_EQ(e.base_SendFile(kInternal, source, "my song.mp3"), 1)
      << ::testing::PrintToString(rig.seen.errors);
  // The listing is fetched again after the upload, and the reference below is taken after that, so
  // the checks see the new entry.
  ASSERT_EQ(e.base_ListDir(kInternal, "\\"), 1);
  const FileList& list = e.fileList(kInternal);
  // A count of one also shows that the upload left no second entry behind.
  ASSERT_EQ(list.count, 1);
  // The short name is the upper-case form with the space replaced by an underscore; the long name
  // keeps the spelling given to the upload.
  EXPECT_EQ(list.entries[0].shortName, "MY_SONG.MP3");
  EXPECT_EQ(list.entries[0].longName, "my song.mp3");
  EXPECT_EQ(list.entries[0].size, data.size());

  const std::string back = dir.file("back.mp3");
  // The download addresses the file by its short name below the root, where the upload used the
  // long one.
  ASSERT_EQ(e.base_CopyFromMemory(kInternal, "\\MY_SONG.MP3", back), 1)
      << ::testing::PrintToString(rig.seen.errors);
  EXPECT_TRUE(plyrtest::ScratchDir::read(back) == data);
  EXPECT_TRUE(rig.seen.errors.empty());
}

INSTANTIATE_TEST_SUITE_P(PipeAssignments, UsbBackend,
                         ::testing::Values(plyrsim::kProductPipeInFirst,
                                           plyrsim::kProductPipeOutFirst),
                         [](const auto& info) {
                           // Turns the product id into a readable suffix, such as InFirst, for the
                           // test name.
                           return info.param == plyrsim::kProductPipeInFirst ? "InFirst"
                                                                             : "OutFirst";
                         });

}  // namespace
