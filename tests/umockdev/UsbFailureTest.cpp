// The libusb backend when the player cannot be had or goes away: a device held by another
// program or not accessible is named with the reason, ids outside the table are left alone unless
// PLYRLINK_USB_IDS lists them, and a player unplugged in mid-transfer fails the operation.

#include <gtest/gtest.h>
#include <linux/capability.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <functional>
#include <future>

#include "ScratchDir.h"
#include "link/ErrorCodes.h"
#include "link/backends/UdevRules.h"
#include "platform/EnvGuard.h"
#include "umockdev/UsbRig.h"

using namespace plyrlink;
using plyrtest::UsbRig;

namespace {

constexpr int kInternal = 2;

std::vector<int> codes(const plyrtest::Recorded& seen) {
  std::vector<int> out;
  for (const auto& e : seen.errors) out.push_back(e.first);
  return out;
}

// Root passes every permission check; this thread gives up that power while it lives, so a node
// without permissions is refused as it would be for an ordinary user.
class WithoutFilePermissionOverride {
 public:
  WithoutFilePermissionOverride() {
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    ::syscall(SYS_capget, &header, saved_);
    __user_cap_data_struct reduced[2] = {saved_[0], saved_[1]};
    reduced[0].effective &= ~((1u << CAP_DAC_OVERRIDE) | (1u << CAP_DAC_READ_SEARCH));
    ::syscall(SYS_capset, &header, reduced);
  }
  ~WithoutFilePermissionOverride() {
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    ::syscall(SYS_capset, &header, saved_);
  }

 private:
  __user_cap_data_struct saved_[2] = {};
};

TEST(UsbOpenProblems, SayWhatStandsInTheWayAndNameTheNode) {
  struct Case {
    const char* name;
    std::function<void(UsbRig&)> arrange;
    std::string expected;
  };
  const std::string node = "/dev/bus/usb/001/002";
  const Case cases[] = {
      {"held by another program", [](UsbRig& rig) { rig.host.refuseClaims(EBUSY); },
       "the player at " + node + " is in use by another program"},
      {"not accessible",
       [](UsbRig& rig) { ::chmod(rig.bed.nodeFile(rig.host.devnode()).c_str(), 0); },
       "no permission to use the player at " + node +
           " (install the plyrlink udev rule and plug the player in again)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    UsbRig rig(plyrsim::kProductPipeInFirst);
    ASSERT_EQ(rig.host.devnode(), node);
    c.arrange(rig);
    WithoutFilePermissionOverride ordinaryUser;
    EXPECT_EQ(rig.engine->base_Connect(), 0);
    EXPECT_EQ(rig.devices.usbProblem(), c.expected);
    EXPECT_EQ(codes(rig.seen), std::vector<int>{err::kPlayerRequest});
    EXPECT_TRUE(rig.usb.announcements().empty());
  }
}

TEST(UsbDeviceTable, OtherIdsOnlyThroughTheSetting) {
  constexpr uint16_t kSiteProduct = 0x7001;
  for (const UsbId& id : usbDeviceTable(nullptr)) ASSERT_NE(id.product, kSiteProduct);
  test::EnvGuard env;
  env.set("PLYRLINK_USB_IDS", nullptr);
  {
    UsbRig rig(kSiteProduct);
    EXPECT_EQ(rig.engine->base_Connect(), 0);
    EXPECT_EQ(rig.devices.usbProblem(), "");
    EXPECT_TRUE(rig.usb.announcements().empty());
  }
  env.set("PLYRLINK_USB_IDS", "1a2b:7001");
  UsbRig rig(kSiteProduct);
  EXPECT_EQ(rig.engine->base_Connect(), 1) << ::testing::PrintToString(rig.seen.errors);
}

TEST(UsbDeviceTable, UdevRuleForEveryId) {
  const std::vector<UsbId> table = usbDeviceTable("1a2b:7001");
  const std::string rules = udevRules(table);
  for (const UsbId& id : table) {
    char rule[160];
    std::snprintf(rule, sizeof rule,
                  "SUBSYSTEM==\"usb\", ENV{DEVTYPE}==\"usb_device\", ATTR{idVendor}==\"%04x\", "
                  "ATTR{idProduct}==\"%04x\", TAG+=\"uaccess\"\n",
                  id.vendor, id.product);
    EXPECT_NE(rules.find(rule), std::string::npos) << rule;
  }
  EXPECT_EQ(std::count(rules.begin(), rules.end(), '\n'), static_cast<long>(table.size()) + 3);
}

std::vector<uint8_t> patterned(size_t size) {
  std::vector<uint8_t> data(size);
  for (size_t i = 0; i < size; ++i) data[i] = static_cast<uint8_t>(i * 13 + i / 509);
  return data;
}

TEST(UsbUnplug, InMidUploadFailsTheOperation) {
  UsbRig rig(plyrsim::kProductPipeOutFirst);
  plyrtest::ScratchDir dir;
  const std::string source = dir.write("big.mp3", patterned(1 << 20));
  ASSERT_EQ(rig.engine->base_Connect(), 1);
  ASSERT_EQ(rig.engine->base_ListDir(kInternal, "\\"), 1);
  rig.host.vanishAfterBulkBytes(rig.host.traffic().bulkBytes + 300000);

  auto upload = std::async(std::launch::async,
                           [&] { return rig.engine->base_SendFile(kInternal, source, "big.mp3"); });
  ASSERT_TRUE(rig.host.waitVanished(120000));
  rig.host.unplug();
  // Bounded by the link's time-outs; the ctest time-out catches a hang.
  EXPECT_EQ(upload.get(), 0);
  // The block that could not go out is the link-level error of the upload.
  ASSERT_FALSE(rig.seen.errors.empty());
  EXPECT_EQ(rig.seen.errors.front().first, err::kSendBlock);
  EXPECT_LT(rig.host.traffic().bulkBytes, (1u << 20));
  // Nothing reaches the player any more.
  rig.engine->base_Disconnect();
  const size_t heard = rig.usb.announcements().size();
  EXPECT_EQ(rig.engine->base_Connect(), 0);
  EXPECT_EQ(rig.usb.announcements().size(), heard);
}

// What one transfer costs through the real backend: ioctls per KiB moved and the time of a 1 MiB
// upload, printed for the record (never asserted).
TEST(UsbCost, OneMebibyteUpload) {
  UsbRig rig(plyrsim::kProductPipeInFirst);
  plyrtest::ScratchDir dir;
  const auto data = patterned(1 << 20);
  const std::string source = dir.write("mib.mp3", data);
  ASSERT_EQ(rig.engine->base_Connect(), 1);
  ASSERT_EQ(rig.engine->base_ListDir(kInternal, "\\"), 1);
  const plyrtest::UsbTraffic before = rig.host.traffic();
  const auto start = std::chrono::steady_clock::now();
  ASSERT_EQ(rig.engine->base_SendFile(kInternal, source, "mib.mp3"), 1)
      << ::testing::PrintToString(rig.seen.errors);
  const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                      std::chrono::steady_clock::now() - start)
                      .count();
  const plyrtest::UsbTraffic after = rig.host.traffic();
  ASSERT_GE(after.bulkBytes - before.bulkBytes, data.size());
  const double kib = static_cast<double>(after.bulkBytes - before.bulkBytes) / 1024.0;
  std::printf(
      "1 MiB upload over umockdev: %lld ms, %llu ioctls (%.1f per KiB), %llu bulk URBs, "
      "%llu control transfers\n",
      static_cast<long long>(ms), static_cast<unsigned long long>(after.ioctls - before.ioctls),
      static_cast<double>(after.ioctls - before.ioctls) / kib,
      static_cast<unsigned long long>(after.bulkUrbs - before.bulkUrbs),
      static_cast<unsigned long long>(after.controlTransfers - before.controlTransfers));
  ASSERT_EQ(rig.engine->base_ListDir(kInternal, "\\"), 1);
  ASSERT_EQ(rig.engine->fileList(kInternal).count, 1);
  EXPECT_EQ(rig.engine->fileList(kInternal).entries[0].size, data.size());
}

}  // namespace
