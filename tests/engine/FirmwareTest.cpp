// Firmware images sent to the simulated player: the announced count, the image as the player
// keeps it, the buffer refills of large images, and the ways an upgrade ends early.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

#include "ScratchDir.h"
#include "SimRig.h"
#include "platform/Messages.h"

using namespace plyrlink;
using plyrtest::ScratchDir;
using plyrtest::SimRig;
using Bytes = std::vector<uint8_t>;

namespace {

constexpr int kCard = 1;
constexpr int kInternal = 2;

Bytes patterned(size_t n) {
  Bytes data(n);
  for (size_t i = 0; i < n; ++i) data[i] = static_cast<uint8_t>(i * 13 + (i >> 14) * 5);
  return data;
}

std::string writeImage(const ScratchDir& dir, const Bytes& data) {
  const std::string path = dir.file("image.bin");
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char*>(data.data()), static_cast<std::streamsize>(data.size()));
  return path;
}

void connect(SimRig& rig) {
  rig.engine->LinkKind = kLinkUsb;
  ASSERT_EQ(rig.engine->base_Connect(), 1);
}

TEST(Firmware, PlayerReceivesTheWholeImageAnnouncedInUnitsOf64Bytes) {
  const struct {
    size_t size;
    uint8_t countHigh, countLow;
  } cases[] = {
      {64, 0x00, 0x01},         {100, 0x00, 0x02},
      {16384, 0x01, 0x00},      {16385, 0x01, 0x01},
      {65536, 0x04, 0x00},      {7 * 16384 + 100, 0x07, 0x02},  // crosses a refill of the buffer
      {15 * 16384, 0x0F, 0x00},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.size);
    ScratchDir dir;
    const Bytes image = patterned(c.size);
    SimRig rig("QX-L75");
    connect(rig);
    ASSERT_EQ(rig.engine->base_FirmwareUpgrade(kInternal, writeImage(dir, image)), 1);
    const Bytes request = {'#', 0, 6, ':', 'U', 'P', c.countHigh, c.countLow, '.'};
    EXPECT_EQ(rig.sim.player.commands().back(), request);
    // A transfer USB fills up to whole 64-byte packets may bring padding, never more than the
    // announced units.
    const Bytes& received = rig.state().firmware;
    ASSERT_GE(received.size(), image.size());
    EXPECT_LE(received.size(), size_t{c.countHigh} << 14 | size_t{c.countLow} << 6);
    EXPECT_TRUE(std::equal(image.begin(), image.end(), received.begin()));
    EXPECT_TRUE(rig.seen.errors.empty());
    // The link is back in the command phase, still in stream mode until the next identification.
    EXPECT_TRUE(rig.engine->transferState().usbCommandPhase);
    EXPECT_TRUE(rig.engine->transferState().usbStreamMode);
    EXPECT_EQ(rig.engine->transferState().usbStreamState, 0);
  }
}

TEST(Firmware, UpgradeEndsEarlyWithTheRightReport) {
  ScratchDir dir;
  const std::string image = writeImage(dir, patterned(100));
  const std::string empty = dir.file("empty.bin");
  std::ofstream(empty).close();
  const std::string huge = dir.file("huge.bin");
  std::ofstream(huge).close();
  std::filesystem::resize_file(huge, 0xFFFF * 64 + 1);  // sparse: one byte past what can be counted
  const std::string missing = dir.file("missing.bin");
  const struct {
    const char* what;
    int memory;
    std::string path;
    bool refuse;
    std::vector<std::pair<int, std::string>> errors;
  } cases[] = {
      {"card selector", kCard, image, false, {}},
      {"missing file", kInternal, missing, false, {{76, "Unable to open \"" + missing + "\""}}},
      {"empty file", kInternal, empty, false, {{62, messageText(1024)}}},
      {"image too large to announce",
       kInternal,
       huge,
       false,
       {{76, "Unable to open \"" + huge + "\""}}},
      {"player refuses", kInternal, image, true, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    SimRig rig("QX-L75");
    connect(rig);
    rig.state().refusesFirmware = c.refuse;
    const size_t before = rig.sim.player.commands().size();
    EXPECT_EQ(rig.engine->base_FirmwareUpgrade(c.memory, c.path), 0);
    EXPECT_EQ(rig.seen.errors, c.errors);
    EXPECT_TRUE(rig.state().firmware.empty());
    EXPECT_EQ(rig.sim.player.commands().size(), before + (c.refuse ? 1 : 0));
  }
}

TEST(Firmware, SilentPlayerIsAnIllegalAck) {
  ScratchDir dir;
  SimRig rig("QX-L75");
  connect(rig);
  rig.sim.player.faults().noAnswer = true;
  EXPECT_EQ(rig.engine->base_FirmwareUpgrade(kInternal, writeImage(dir, patterned(64))), 0);
  ASSERT_FALSE(rig.seen.errors.empty());
  EXPECT_EQ(rig.seen.errors.back(), std::make_pair(21, messageText(1039)));
}

}  // namespace
