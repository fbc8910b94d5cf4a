/*
 * Checks how settings become USB ids, a parallel port arrangement and device paths, and how port
 * register bits map to line levels. The parsing functions take the setting as an argument and are
 * run through tables. The overload of usbDeviceTable without arguments and RealDeviceProvider read
 * the environment instead, so their tests set variables through EnvGuard. The remaining tests open
 * ports or devices that are not there and check that the failure is reported at each step.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "link/backends/BackendSettings.h"
#include "link/backends/Ieee1284Registers.h"
#include "link/backends/PpdevDriver.h"
#include "link/backends/RealDeviceProvider.h"
#include "platform/EnvGuard.h"

namespace plyrlink {
namespace {

TEST(UsbIds, Parsing) {
  struct Case {
    const char* text;
    std::vector<UsbId> expected;
  };
  // An entry is two hexadecimal numbers of at most 16 bits, with optional 0x and blanks. A bad
  // entry is dropped alone, and its neighbours are kept: "12345:1" goes, "1:2" after it stays.
  const Case cases[] = {
      {"", {}},
      {"1234:5a04", {{0x1234, 0x5A04}}},
      {"ABCD:ef01", {{0xABCD, 0xEF01}}},
      {"0x0a:0X5", {{0x000A, 0x0005}}},
      {"1:2,3:4", {{1, 2}, {3, 4}}},
      {" 1 : 2 ,\t3:4 ", {{1, 2}, {3, 4}}},
      {"1:2,,3:4,", {{1, 2}, {3, 4}}},          // empty entries
      {"12345:1,1:2", {{1, 2}}},                // more than 16 bits
      {"g:1,1:x,1:2", {{1, 2}}},                // not hexadecimal
      {"12,:,1:,:2,1:2:3,0x:1,1:2", {{1, 2}}},  // malformed forms
      {"-1:2,+1:2,1:2", {{1, 2}}},              // signs
      {"ffff:ffff", {{0xFFFF, 0xFFFF}}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(parseUsbIds(c.text), c.expected) << c.text;
  }
}

TEST(UsbIds, ListIsCapped) {
  std::string text;
  for (int i = 0; i < 1000; ++i) {
    text += "1:" + std::to_string(i % 10) + ",";
  }
  // The text holds 1000 valid entries, and those beyond the cap are dropped without rejecting the
  // rest.
  EXPECT_EQ(parseUsbIds(text).size(), kMaxUsbIds);
}

TEST(UsbIds, SettingExtendsTheBuiltInTable) {
  // A null setting gives the built-in table alone, the baseline for the comparisons below.
  const std::vector<UsbId> builtIn = usbDeviceTable(nullptr);
  ASSERT_FALSE(builtIn.empty());

  const std::vector<UsbId> extended = usbDeviceTable("dead:beef,1:2");
  ASSERT_EQ(extended.size(), builtIn.size() + 2);
  // Built-in ids keep their place at the front, and ids from the setting follow in the order
  // written.
  EXPECT_TRUE(std::equal(builtIn.begin(), builtIn.end(), extended.begin()));
  EXPECT_EQ(extended[builtIn.size()], (UsbId{0xDEAD, 0xBEEF}));
  EXPECT_EQ(extended[builtIn.size() + 1], (UsbId{1, 2}));

  // Garbage adds nothing.
  EXPECT_EQ(usbDeviceTable("nonsense").size(), builtIn.size());

  test::EnvGuard env;
  env.set("PLYRLINK_USB_IDS", "dead:beef");
  EXPECT_EQ(usbDeviceTable().back(), (UsbId{0xDEAD, 0xBEEF}));
  env.set("PLYRLINK_USB_IDS", nullptr);
  // The variable is read at each call, so removing it brings back the built-in table at once.
  EXPECT_EQ(usbDeviceTable(), builtIn);
}

TEST(UsbIds, DuplicatesOfBuiltInIdsAreDropped) {
  const std::vector<UsbId> builtIn = usbDeviceTable(nullptr);
  char text[16];
  // Printed in hexadecimal because that is how the setting is parsed. The longest text,
  // "ffff:ffff", takes 10 bytes with its terminator.
  std::snprintf(text, sizeof text, "%x:%x", builtIn[0].vendor, builtIn[0].product);
  EXPECT_EQ(usbDeviceTable(text), builtIn);
}

TEST(ParallelSettings, ArrangementChoice) {
  struct Case {
    const char* setting;
    bool driverManaged;
  };
  // Only the exact lower-case word "host" turns the driver's management off; unset, empty or
  // unknown values keep it on.
  const Case cases[] = {
      {nullptr, true}, {"driver", true}, {"host", false},    {"", true},
      {"HOST", true},  {"hosts", true},  {"anything", true},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(parportDriverManaged(c.setting), c.driverManaged) << (c.setting ? c.setting : "-");
  }

  test::EnvGuard env;
  env.set("PLYRLINK_PARPORT", "host");
  RealDeviceProvider provider;
  EXPECT_FALSE(provider.driverManaged());
  // The same provider changes its answer, so the setting is looked up at each call and not kept
  // from construction.
  env.set("PLYRLINK_PARPORT", nullptr);
  EXPECT_TRUE(provider.driverManaged());
  env.set("PLYRLINK_PARPORT", "driver");
  EXPECT_TRUE(provider.driverManaged());
}

TEST(ParallelSettings, DeviceNames) {
  // Port numbers start at 1 and device names at 0, so port 3 is parport2. Numbers below 1 fall
  // back to the first port, and a path that is not empty replaces the number.
  EXPECT_EQ(ppdevPath(1, nullptr), "/dev/parport0");
  EXPECT_EQ(ppdevPath(3, nullptr), "/dev/parport2");
  EXPECT_EQ(ppdevPath(0, nullptr), "/dev/parport0");
  EXPECT_EQ(ppdevPath(-5, nullptr), "/dev/parport0");
  EXPECT_EQ(ppdevPath(2, ""), "/dev/parport1");
  EXPECT_EQ(ppdevPath(2, "/dev/my-port"), "/dev/my-port");
  EXPECT_EQ(ieee1284PortName(1), "parport0");
  EXPECT_EQ(ieee1284PortName(2), "parport1");
  EXPECT_EQ(ieee1284PortName(0), "parport0");
}

TEST(ParallelSettings, MissingPpdevNodeFailsToOpen) {
  test::EnvGuard env;
  env.set("PLYRLINK_PARPORT_DEVICE", "/nonexistent/parport");
  RealDeviceProvider provider;
  auto driver = provider.parallelDriver(1);
  ASSERT_NE(driver, nullptr);
  // The cast is unchecked, so it holds only while parallelDriver returns a PpdevDriver here.
  EXPECT_EQ(static_cast<PpdevDriver*>(driver.get())->devicePath(), "/nonexistent/parport");
  EXPECT_FALSE(driver->open(3, false));
  EXPECT_FALSE(driver->usable());
  uint8_t byte = 0x55;
  // Starts at 1, so the checks show that a failed transfer sets the count to 0.
  size_t moved = 1;
  EXPECT_FALSE(driver->write(&byte, 1, moved));
  EXPECT_EQ(moved, 0u);
  moved = 1;
  EXPECT_FALSE(driver->read(&byte, 1, moved));
  EXPECT_EQ(moved, 0u);
  EXPECT_FALSE(driver->toForward());
  // Both calls must be accepted on a driver that never opened.
  driver->release();
  driver->close();
}

TEST(ParallelSettings, AFileIsNotAPort) {
  // /dev/null opens but refuses the claim.
  PpdevDriver driver("/dev/null");
  EXPECT_FALSE(driver.open(1, true));
  EXPECT_FALSE(driver.usable());
}

TEST(ParallelSettings, MissingRegisterPortHasNoDriver) {
  RealDeviceProvider provider;
  // A missing port still gives an object; the failure appears only when its driver is opened.
  auto registers = provider.portRegisters(64);
  ASSERT_NE(registers, nullptr);
  EXPECT_FALSE(registers->openDriver());
  PortResources resources;
  EXPECT_FALSE(registers->allocate(true, "LPT64", resources));
  // Nothing claimed: reads give 0 and writes go nowhere.
  registers->setControl(0x24);
  EXPECT_EQ(registers->status(), 0);
  registers->closeDriver();
}

// libieee1284 reports line levels; the link reads PC register bits.
TEST(RegisterBits, StatusInversion) {
  struct Case {
    int lines;
    uint8_t raw;
  };
  // The result is the lines with bit 0x80 flipped and the low three bits cleared: 0x07 becomes
  // 0x87, then 0x80.
  const Case cases[] = {
      {0x00, 0x80},                              // busy line low: register busy bit set
      {0x80, 0x00},                              // busy line high
      {0x78, 0xF8},                              // ack, paper end, select, fault high; busy low
      {0xF8, 0x78}, {0x40, 0xC0}, {0x07, 0x80},  // bits below the status lines are not lines
  };
  for (const Case& c : cases) {
    EXPECT_EQ(rawStatusFromLines(c.lines), c.raw) << c.lines;
  }
}

TEST(RegisterBits, ControlInversion) {
  struct Case {
    uint8_t raw;
    uint8_t lines;
  };
  // Bits 0x0B flip and the low four are kept: 0x2C becomes 0x27, then 0x07.
  const Case cases[] = {
      {0x00, 0x0B},  // strobe, auto feed and select in inverted; init not
      {0x0F, 0x04}, {0x04, 0x0F}, {0x2C, 0x07},  // direction bit is not a line
      {0x24, 0x0F}, {0x26, 0x0D}, {0x22, 0x09}, {0x01, 0x0A},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(controlLinesFromRaw(c.raw), c.lines) << int(c.raw);
    // Flipping the same bits leads back, but the bits above the low four are lost: 0x2C returns as
    // 0x0C.
    EXPECT_EQ(rawControlFromLines(c.lines), c.raw & 0x0F) << int(c.raw);
  }
}

TEST(RealUsb, NoPlayerAttached) {
  test::EnvGuard env;
  // Unset, so that ids from the surroundings of the test run cannot widen the search.
  env.set("PLYRLINK_USB_IDS", nullptr);
  RealDeviceProvider provider;
  bool found = true;
  auto device = provider.openUsb(found);
  // The built-in sample id is not a real device, so nothing can be found here.
  EXPECT_FALSE(found);
  EXPECT_EQ(device, nullptr);
}

}  // namespace
}  // namespace plyrlink
