// plyr's communication options against a real control: each option reaches the property it
// names, through the dispatch interface, and the control's own rules apply to the values.

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "ConsoleNotifications.h"
#include "ControlOptions.h"
#include "ParsedControlOptions.h"
#include "platform/EnvGuard.h"
#include "plyrlink_client.hpp"

namespace {

// A property read by its name, as a script host would.
int32_t property(plyrlink::Client& control, const char* name) {
  // The name lookup uses EXPECT because ASSERT needs a function returning void. After a failed
  // lookup the read below still runs, with whatever dispid holds by then, so the first failure
  // reported is the one to trust.
  int32_t dispid = 0;
  EXPECT_EQ(plyrlink_get_ids_of_names(control.handle(), name, &dispid), PLYRLINK_OK) << name;
  return control.invoke(dispid, PLYRLINK_PROPERTYGET, nullptr, name).i4;
}

// One control and the two ways the tests read it. Each case makes its own, so no value set by an
// earlier case can carry over into the next.
struct Applied {
  plyrlink::Client control;
  int32_t getLong(const char* name) { return property(control, name); }
  // Anything but zero counts as set, so the tests do not depend on which number the control uses
  // for true.
  bool getBool(const char* name) { return property(control, name) != 0; }
};

// Parses the global options as plyr does and applies them to a new control.
void applyOptions(std::vector<std::string> args, Applied& applied) {
  // The parsed options are gone when this function returns, so what a test reads afterwards comes
  // from the control itself.
  const plyr::ControlOptions options = plyrtest::parsedControlOptions(std::move(args));
  options.applyTo(applied.control);
}

class ControlOptionsTest : public ::testing::Test {
 protected:
  // Runs before the test body, and the controls are made in the body, so each is constructed with
  // the variable already in place.
  void SetUp() override {
    // A control of this build, never one a user registered.
    env_.set("PLYRLINK_REGISTRY", "/nonexistent/plyr-test/registry.ini");
  }
  plyrlink::test::EnvGuard env_;
};

struct LongCase {
  std::vector<std::string> args;
  const char* property;
  int32_t expected;
};

// Most values read back as given. Two are raised to a lower limit: a connect timeout of 200 reads
// back as 1000, and a file-info timeout of 2000 as 5000. The rows without options pin the
// defaults.
TEST_F(ControlOptionsTest, EachNumberReachesItsProperty) {
  const LongCase cases[] = {
      {{"--connect-timeout", "4000"}, "ConTimeOut", 4000},
      {{"--connect-timeout", "200"}, "ConTimeOut", 1000},  // the control's lower limit
      {{"--format-timeout", "70000"}, "FormatTimeOut", 70000},
      {{"--write-timeout", "6000"}, "WriteTimeOut", 6000},
      {{"--read-timeout", "7000"}, "ReadTimeOut", 7000},
      {{"--erase-timeout", "8000"}, "EraseTimeOut", 8000},
      {{"--file-info-timeout", "2000"}, "FileInfoTimeOut", 5000},
      {{"--replace-timeout", "12000"}, "ReplaceTimeOut", 12000},
      {{"--rename-timeout", "13000"}, "RenameTimeOut", 13000},
      {{"--retry", "2"}, "Retry", 2},
      {{"--usb-command-gap", "3"}, "USBICG", 3},
      {{"--usb-block-gap", "4"}, "USBIBG", 4},
      {{"--lpt", "2"}, "LPTID", 2},
      {{}, "ConTimeOut", 3000},  // left out: the control's default
      {{}, "Retry", 0},
  };
  for (const LongCase& c : cases) {
    Applied applied;
    applyOptions(c.args, applied);
    EXPECT_EQ(applied.getLong(c.property), c.expected)
        << c.property << " after " << (c.args.empty() ? "no option" : c.args[0]);
  }
}

TEST_F(ControlOptionsTest, EachSwitchReachesItsProperty) {
  const std::pair<const char*, const char*> cases[] = {
      {"--delayed-byte", "DelayedByte"},
      {"--docking-station", "DockingStation"},
      {"--f2r-old", "F2ROLD"},
  };
  // The name property hides the function of that name inside this loop; getBool still calls the
  // function. The control without the option shows that the switch starts off, so a true value on
  // the second one comes from the option.
  for (const auto& [option, property] : cases) {
    Applied without;
    applyOptions({}, without);
    EXPECT_FALSE(without.getBool(property)) << property;
    Applied with;
    applyOptions({option}, with);
    EXPECT_TRUE(with.getBool(property)) << option;
  }
}

struct LinkCase {
  std::vector<std::string> args;
  const char* chosen;
};

// The order of the options does not decide, only the rank of the links: --usb with --byte leaves
// Byte set and USB clear. With no option at all ECP is the one set.
TEST_F(ControlOptionsTest, EcpWinsOverEppOverByteOverUsb) {
  const LinkCase cases[] = {
      {{}, "ECP"},
      {{"--usb"}, "USB"},
      {{"--byte"}, "Byte"},
      {{"--epp"}, "EPP"},
      {{"--usb", "--byte"}, "Byte"},
      {{"--byte", "--epp"}, "EPP"},
      {{"--usb", "--epp", "--ecp"}, "ECP"},
  };
  for (const LinkCase& c : cases) {
    Applied applied;
    applyOptions(c.args, applied);
    // All four properties are read each time, so a case fails if a second link stays set beside
    // the chosen one. The comparison goes through std::string to compare text, not pointers.
    for (const char* link : {"ECP", "EPP", "Byte", "USB"})
      EXPECT_EQ(applied.getBool(link), std::string(link) == c.chosen)
          << link << " with " << c.args.size() << " link options, expected " << c.chosen;
  }
}

struct DetectCase {
  std::vector<std::string> args;
  bool detects;
};

// Naming a port with --lpt turns detection off just as naming a link does, while --retry and
// --docking-station leave it on. An explicit --auto-detect wins over --usb.
TEST_F(ControlOptionsTest, TheControlFindsTheLinkUnlessOneIsChosen) {
  const DetectCase cases[] = {
      {{}, true},          {{"--auto-detect"}, true}, {{"--retry", "2", "--docking-station"}, true},
      {{"--usb"}, false},  {{"--ecp"}, false},        {{"--epp"}, false},
      {{"--byte"}, false}, {{"--lpt", "2"}, false},   {{"--usb", "--auto-detect"}, true},
  };
  for (const DetectCase& c : cases) {
    Applied applied;
    applyOptions(c.args, applied);
    EXPECT_EQ(applied.getBool("AutoDetectCommunication"), c.detects)
        << (c.args.empty() ? "no option" : c.args[0]);
  }
}

TEST_F(ControlOptionsTest, NegativeNumbersAreRefused) {
  for (const char* option : {"--retry", "--connect-timeout", "--usb-block-gap"}) {
    // A new app each round, as CLI11 throws when an option name is added twice to one app. No
    // control is needed: the refusal comes from parsing. ParseError is the base of CLI11's parsing
    // errors, so the kind of error is left open.
    CLI::App app;
    plyr::ControlOptions options;
    options.addTo(app);
    const char* argv[] = {"plyr", option, "-1"};
    EXPECT_THROW(app.parse(3, argv), CLI::ParseError) << option;
  }
}

}  // namespace
