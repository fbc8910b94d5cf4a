// devices: the USB players of the control's table that are plugged in and the parallel ports,
// each with whether this user may open it; the way to the rights when not.

#include <cstdio>
#include <cstdlib>

#include "Commands.h"
#include "LinkSurvey.h"
#include "SafeText.h"

namespace plyr {

namespace {
// Returns 0 whatever the survey finds: an empty list or a refused device is part of the report,
// not a failure.
int runDevices() {
  const LinkSurvey survey = surveyLinks();
  bool usbRefused = false;
  std::printf("USB players (%zu devices in the control's table):\n", survey.tableSize);
  if (survey.usb.empty()) std::printf("  none plugged in\n");
  for (const UsbPlayer& player : survey.usb) {
    // A missing node is tested first, so player.usable matters only for a node that exists.
    const char* access = !player.exists  ? "no device node"
                         : player.usable ? "may be used"
                                         : "may not be opened by this user";
    // A player without a node does not bring up the hint about rights below.
    usbRefused = usbRefused || (player.exists && !player.usable);
    std::printf("  %04x:%04x  %-22s %s%s%s\n", player.vendor, player.product,
                player.node.empty() ? "-" : player.node.c_str(), access,
                player.label.empty() ? "" : "  ", terminalSafe(player.label).c_str());
  }
  std::printf("Parallel ports:\n");
  if (survey.parallel.empty()) std::printf("  none (no /dev/parport*)\n");
  for (const ParallelPort& port : survey.parallel) {
    // A port with no positive LPT number is shown under the name of the environment variable; lpt
    // 1 gives LPT1.
    const std::string name =
        port.lpt > 0 ? "LPT" + std::to_string(port.lpt) : "PLYRLINK_PARPORT_DEVICE";
    if (port.usable)
      std::printf("  %-5s %-22s may be used\n", name.c_str(), port.node.c_str());
    else
      std::printf(
          "  %-5s %-22s may not be opened by this user; join the group %s "
          "(sudo usermod -aG %s $USER, then log in again)\n",
          name.c_str(), port.node.c_str(), port.group.c_str(), port.group.c_str());
  }
  // Printed once after both lists, however many players were refused.
  if (usbRefused) std::printf("To use the USB players: %s.\n", kUdevRuleHint);
  // A variable that is set but empty counts as not set.
  if (const char* device = std::getenv("PLYRLINK_DEVICE"); device && *device)
    std::printf("PLYRLINK_DEVICE=%s: plyr uses that device, not these.\n",
                terminalSafe(device).c_str());
  return 0;
}
}  // namespace

void addDevicesCommand(CLI::App& app, int& exitCode) {
  CLI::App* devices = app.add_subcommand(
      "devices", "List the USB players and parallel ports this machine has, and their rights");
  // Runs during parsing and writes through the reference, so exitCode has to outlive the parse.
  devices->callback([&exitCode] { exitCode = runDevices(); });
}

}  // namespace plyr
