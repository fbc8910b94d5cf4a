// plyrlink-udev-rules: prints the udev rules for the players of the device table, extended by
// PLYRLINK_USB_IDS when it is set (for a site's own players).

#include <cstdio>

#include "link/backends/BackendSettings.h"
#include "link/backends/UdevRules.h"

int main() {
  const std::string rules = plyrlink::udevRules(plyrlink::usbDeviceTable());
  return std::fputs(rules.c_str(), stdout) < 0 ? 1 : 0;
}
