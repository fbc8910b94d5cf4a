// What plyr finds on the machine for a player link, and what it says when no player answered:
// the survey on a sysfs and /dev tree of the test's own, the advice from surveys built by hand.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "LinkSurvey.h"
#include "ParsedControlOptions.h"
#include "platform/EnvGuard.h"

namespace {

namespace fs = std::filesystem;

void write(const fs::path& file, const std::string& text) {
  fs::create_directories(file.parent_path());
  std::ofstream(file) << text << "\n";
}

// A USB device as sysfs shows it.
void addUsbDevice(const fs::path& sys, const std::string& name, uint32_t id, int bus, int address,
                  const std::string& product) {
  // The id packs the vendor in its high 16 bits and the product in the low ones: 0x04601234 is
  // written as idVendor 0460 and idProduct 1234. The width in %04x keeps the leading zero.
  const fs::path device = sys / "bus/usb/devices" / name;
  char hex[8];
  std::snprintf(hex, sizeof hex, "%04x", id >> 16);
  write(device / "idVendor", hex);
  std::snprintf(hex, sizeof hex, "%04x", id & 0xFFFF);
  write(device / "idProduct", hex);
  // Bus and address are written as plain decimals, while the node's path pads them to three
  // digits: bus 1 and address 5 belong to bus/usb/001/005. The survey has to make that step
  // itself.
  write(device / "busnum", std::to_string(bus));
  write(device / "devnum", std::to_string(address));
  if (!product.empty()) write(device / "product", product);
}

class LinkSurveyTest : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = fs::temp_directory_path() / ("plyr-survey-" + std::to_string(getpid()));
    // Process numbers are reused, so a tree left by a run that was cut short could otherwise show
    // up in this one.
    fs::remove_all(root_);
    env_.set("PLYRLINK_PARPORT_DEVICE", nullptr);
    // A value from the caller's environment would add players to the table and change what the
    // surveys find.
    env_.set("PLYRLINK_USB_IDS", nullptr);
  }
  // Works for the nodes with mode 0 too: removing a file needs rights on its folder, not on the
  // file.
  void TearDown() override { fs::remove_all(root_); }

  fs::path root_;
  plyrlink::test::EnvGuard env_;
};

TEST_F(LinkSurveyTest, FindsThePlayersOfTheTableAndTheParallelPorts) {
  const std::vector<uint32_t> table = plyr::usbDeviceTable();
  ASSERT_FALSE(table.empty());
  const fs::path sys = root_ / "sys", dev = root_ / "dev";
  addUsbDevice(sys, "1-2", table.front(), 1, 5, "Player");
  addUsbDevice(sys, "2-1", 0x04601234, 2, 3, "Keyboard");  // not a player
  // An interface folder lies beside the devices in sysfs but has no idVendor or idProduct; it must
  // not be counted as a second player.
  write(sys / "bus/usb/devices/1-2:1.0/bInterfaceClass", "ff");
  write(dev / "bus/usb/001/005", "");
  write(dev / "parport0", "");
  write(dev / "parport1", "");
  write(dev / "parport_not_a_port", "");
  const plyr::LinkSurvey survey = plyr::surveyLinks(sys, dev);
  EXPECT_EQ(survey.tableSize, table.size());
  ASSERT_EQ(survey.usb.size(), 1u);
  // The vendor is widened before the shift, since a narrower type would be shifted as a signed
  // int.
  EXPECT_EQ((uint32_t{survey.usb[0].vendor} << 16) | survey.usb[0].product, table.front());
  EXPECT_EQ(survey.usb[0].node, (dev / "bus/usb/001/005").string());
  EXPECT_EQ(survey.usb[0].label, "Player");
  EXPECT_TRUE(survey.usb[0].exists);
  ASSERT_EQ(survey.parallel.size(), 2u);
  // LPT numbers start at 1 and parport numbers at 0, so parport0 is LPT1 and parport1 is LPT2.
  // parallelNode takes the LPT number.
  EXPECT_EQ(survey.parallel[0].lpt, 1);
  EXPECT_EQ(survey.parallel[1].node, (dev / "parport1").string());
  EXPECT_EQ(survey.parallel[1].lpt, 2);
  EXPECT_EQ(plyr::parallelNode(survey, 2), (dev / "parport1").string());
}

TEST_F(LinkSurveyTest, ANodeThisUserMayNotOpenIsSaidSo) {
  const std::vector<uint32_t> table = plyr::usbDeviceTable();
  ASSERT_FALSE(table.empty());
  const fs::path sys = root_ / "sys", dev = root_ / "dev";
  addUsbDevice(sys, "1-1", table.back(), 1, 7, "");
  write(dev / "bus/usb/001/007", "");
  write(dev / "parport0", "");
  // With mode 0 not even the owner may open the file. Both nodes must still be listed, only marked
  // as not usable, so that the advice can tell a forbidden node from a missing one.
  chmod((dev / "bus/usb/001/007").c_str(), 0);
  chmod((dev / "parport0").c_str(), 0);
  const plyr::LinkSurvey survey = plyr::surveyLinks(sys, dev);
  ASSERT_EQ(survey.usb.size(), 1u);
  ASSERT_EQ(survey.parallel.size(), 1u);
  // Root may open any node; anyone else not these.
  const bool root = geteuid() == 0;
  EXPECT_EQ(survey.usb[0].usable, root);
  EXPECT_EQ(survey.parallel[0].usable, root);
  // The group is reported although the node cannot be opened; the advice needs it to say which
  // group to join.
  EXPECT_FALSE(survey.parallel[0].group.empty());
}

// The variable takes vendor:product in hex, so 1a2b:7001 matches the id 0x1a2b7001. No node is
// written under dev, which shows that a player known from sysfs alone is still listed, with exists
// false.
TEST_F(LinkSurveyTest, AnAddedIdOfTheEnvironmentIsAPlayerToo) {
  env_.set("PLYRLINK_USB_IDS", "1a2b:7001");
  const fs::path sys = root_ / "sys";
  addUsbDevice(sys, "3-1", 0x1a2b7001, 3, 2, "Site player");
  const plyr::LinkSurvey survey = plyr::surveyLinks(sys, root_ / "dev");
  ASSERT_EQ(survey.usb.size(), 1u);
  EXPECT_FALSE(survey.usb[0].exists);
}

// One set of options, what the survey found, and the pieces of text that must and must not appear.
// usbUsable counts only with usbPlayer, and portUsable only with port.
struct AdviceCase {
  std::vector<std::string> options;
  bool usbPlayer;
  bool usbUsable;
  bool port;
  bool portUsable;
  std::vector<std::string> says;
  std::vector<std::string> saysNot;
};

plyr::ControlOptions parsed(std::vector<std::string> args) {
  return plyrtest::parsedControlOptions(std::move(args));
}

// Only the links that the options allow are spoken of: --usb says nothing of LPT although a port
// is there, and --ecp --lpt 2 says nothing of USB although a player is there.
TEST_F(LinkSurveyTest, TheAdviceNamesWhatWasTriedAndWhatToDo) {
  const std::string sim = "set PLYRLINK_DEVICE=sim:DIR for the simulated player";
  const AdviceCase cases[] = {
      {{},
       false,
       false,
       false,
       false,
       {"no player on USB (no device of the table; see `plyr devices` and the udev rule)",
        "none on LPT1 (/dev/parport0 missing)", sim},
       {}},
      {{"--usb"}, false, false, true, true, {"no player on USB", sim}, {"LPT"}},
      {{"--ecp", "--lpt", "2"},
       true,
       true,
       false,
       false,
       {"none on LPT2 (/dev/parport1 missing)"},
       {"USB"}},
      {{},
       true,
       false,
       true,
       false,
       {"/dev/bus/usb/001/002) that this user may not open",
        "/dev/parport0 may not be opened by this user; join the group lp"},
       {}},
      {{},
       true,
       true,
       true,
       true,
       {"no answer from the player on USB (/dev/bus/usb/001/002",
        "no answer on LPT1 (/dev/parport0)"},
       {"missing"}},
  };
  for (const AdviceCase& c : cases) {
    plyr::LinkSurvey survey;
    survey.dev = "/dev";
    survey.tableSize = 3;
    // The node exists in both cases, so usable alone decides the wording: false gives "may not
    // open", true gives "no answer".
    if (c.usbPlayer) survey.usb.push_back({1, 2, "/dev/bus/usb/001/002", "", true, c.usbUsable});
    if (c.port) survey.parallel.push_back({1, "/dev/parport0", c.portUsable, "lp"});
    // The null pointer stands for no PLYRLINK_DEVICE, so the advice is about real links.
    const std::string advice = plyr::describeMissingPlayer(parsed(c.options), survey, nullptr);
    for (const std::string& part : c.says)
      EXPECT_NE(advice.find(part), std::string::npos) << advice;
    for (const std::string& part : c.saysNot)
      EXPECT_EQ(advice.find(part), std::string::npos) << advice;
  }
}

TEST_F(LinkSurveyTest, OnlyAMountOfARealPlayerIsNamedAsHoldingIt) {
  const std::string held =
      "the player is held by plyr mount (pid 42) on /mnt/p; plyr umount /mnt/p";
  struct Case {
    bool realMount, simulatedMount;
    const char* device;
    bool saysHeld;
  } cases[] = {
      {true, false, nullptr, true},
      {true, true, nullptr, true},
      {false, true, nullptr, false},
      {true, false, "sim:/tmp/p", false},
  };
  for (const Case& c : cases) {
    plyr::LinkSurvey survey;
    // The simulated mount goes in first, so advice that simply took the first mount of the list
    // would name /mnt/sim and fail. In the last case a simulated device is asked for, and a mount
    // holding the real player is no reason for its silence.
    if (c.simulatedMount) survey.mounts.push_back({7, "/mnt/sim", true});
    if (c.realMount) survey.mounts.push_back({42, "/mnt/p", false});
    const std::string advice = plyr::describeMissingPlayer(parsed({}), survey, c.device);
    EXPECT_EQ(advice.find(held) != std::string::npos, c.saysHeld) << advice;
    EXPECT_EQ(advice.find("/mnt/sim"), std::string::npos) << advice;
  }
}

// The whole value is repeated, with its model part, so the user sees exactly what was tried. USB
// is left out because no real link was in play.
TEST_F(LinkSurveyTest, ASimulatedPlayerThatDidNotAnswerIsNamed) {
  const std::string advice =
      plyr::describeMissingPlayer(parsed({}), plyr::LinkSurvey{}, "sim:/tmp/p,model=QX-RA");
  EXPECT_NE(advice.find("PLYRLINK_DEVICE=sim:/tmp/p,model=QX-RA"), std::string::npos) << advice;
  EXPECT_EQ(advice.find("USB"), std::string::npos) << advice;
}

}  // namespace
