#pragma once
// What this machine offers for a player link: the USB devices of the control's table that are
// plugged in and the parallel ports, each with whether this user may open it.

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "ControlOptions.h"
#include "mount/MountPoints.h"

namespace plyr {

struct UsbPlayer {
  uint16_t vendor = 0;
  uint16_t product = 0;
  std::string node;     // /dev/bus/usb/BBB/DDD
  std::string label;    // the device's own product text, when it gives one
  bool exists = false;  // the node is there
  bool usable = false;  // this user may read and write it
};

struct ParallelPort {
  int lpt = 0;  // 1 for parport0
  std::string node;
  bool usable = false;
  std::string group;  // the group owning the node, whose members may use it
};

struct LinkSurvey {
  size_t tableSize = 0;  // devices in the control's USB table
  std::vector<UsbPlayer> usb;
  std::vector<ParallelPort> parallel;
  std::filesystem::path dev;
  std::string parportOverride;  // PLYRLINK_PARPORT_DEVICE, the node used for every LPT
  // Folders plyr mount serves (its process holds the player for its whole life).
  std::vector<mount::MountedPlayer> mounts;
};

// Reads the USB devices from sysfs (sys/bus/usb/devices/*/idVendor, idProduct, busnum, devnum),
// the ports as dev/parport*. The roots are parameters so that a test can give a tree of its own.
LinkSurvey surveyLinks(const std::filesystem::path& sys = "/sys",
                       const std::filesystem::path& dev = "/dev");

// The USB ids the control looks for: vendor in the high 16 bits, product in the low ones.
std::vector<uint32_t> usbDeviceTable();

// The parallel port node the control opens for LPT n.
std::string parallelNode(const LinkSurvey& survey, int lpt);

// "no player on USB (...), none on LPT1 (...); set PLYRLINK_DEVICE=sim:DIR ..." from the links the
// options leave to try and what the survey found; device is PLYRLINK_DEVICE (null when unset).
std::string describeMissingPlayer(const ControlOptions& options, const LinkSurvey& survey,
                                  const char* device);

// How to let this user use the USB players: the udev rules.
extern const char* const kUdevRuleHint;

}  // namespace plyr
