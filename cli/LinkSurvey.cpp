/*
 * Finds out what the PC can see of players on USB, on parallel ports and in mounts, and words the
 * reason when none answered. surveyLinks collects everything into one LinkSurvey, judging devices
 * by their sysfs files and the permissions of their nodes. describeMissingPlayer then works from
 * that snapshot, the command's options and the device setting passed to it. Both sides take the
 * parallel port override from the survey, and ports are matched by the exact text of their node
 * path, so the survey and parallelNode must build paths alike.
 */
#include "LinkSurvey.h"

#include <grp.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string_view>

#include "plyrlink.h"

namespace plyr {

namespace fs = std::filesystem;

const char* const kUdevRuleHint =
    "install the udev rules that let the user at the seat use the players: "
    "plyrlink-udev-rules | sudo tee /etc/udev/rules.d/70-plyrlink.rules && "
    "sudo udevadm control --reload && sudo udevadm trigger, then plug the player in again";

namespace {
std::string firstLine(const fs::path& file) {
  std::ifstream in(file);
  std::string line;
  std::getline(in, line);
  return line;
}

// Parses the leading number of the file's first line, so "0a1b" in base 16 gives 2587. Returns
// false when the line is empty or missing, or does not start with a number.
bool readNumber(const fs::path& file, int base, unsigned long& value) {
  const std::string text = firstLine(file);
  if (text.empty()) return false;
  char* end = nullptr;
  value = std::strtoul(text.c_str(), &end, base);
  return end != text.c_str();
}

// Both reading and writing must be allowed; access judges this for the real user without opening
// the node.
bool usable(const std::string& node) { return access(node.c_str(), R_OK | W_OK) == 0; }

// Falls back to the numeric group id when the group has no name, and is empty when the node cannot
// be examined.
std::string owningGroup(const std::string& node) {
  struct stat info {};
  if (stat(node.c_str(), &info) != 0) return {};
  const group* owner = getgrgid(info.st_gid);
  return owner ? owner->gr_name : std::to_string(info.st_gid);
}

std::vector<UsbPlayer> usbPlayers(const fs::path& sys, const fs::path& dev,
                                  const std::vector<uint32_t>& table) {
  std::vector<UsbPlayer> found;
  std::error_code error;
  // With the error code given, a missing directory makes an empty loop instead of an exception.
  for (const fs::directory_entry& entry : fs::directory_iterator(sys / "bus/usb/devices", error)) {
    unsigned long vendor = 0, product = 0, bus = 0, address = 0;
    const fs::path& device = entry.path();
    // Interfaces are listed here beside devices but have no idVendor file, so they drop out at
    // this point.
    if (!readNumber(device / "idVendor", 16, vendor) ||
        !readNumber(device / "idProduct", 16, product))
      continue;
    // The table packs the vendor into the high half and the product into the low half: 1234 and
    // 5678 (hex) become 12345678.
    const auto id = static_cast<uint32_t>((vendor << 16) | product);
    if (std::find(table.begin(), table.end(), id) == table.end()) continue;
    UsbPlayer player;
    player.vendor = static_cast<uint16_t>(vendor);
    player.product = static_cast<uint16_t>(product);
    player.label = firstLine(device / "product");
    if (readNumber(device / "busnum", 10, bus) && readNumber(device / "devnum", 10, address)) {
      char node[32];
      // Bus 1, address 4 becomes bus/usb/001/004 under dev.
      std::snprintf(node, sizeof node, "bus/usb/%03lu/%03lu", bus, address);
      player.node = (dev / node).string();
      player.exists = fs::exists(player.node, error);
      player.usable = player.exists && usable(player.node);
    }
    found.push_back(player);
  }
  // The zero padding makes text order agree with bus and address order.
  std::sort(found.begin(), found.end(),
            [](const UsbPlayer& a, const UsbPlayer& b) { return a.node < b.node; });
  return found;
}

ParallelPort portAt(const std::string& node, int lpt) {
  return {lpt, node, usable(node), owningGroup(node)};
}

// Lists the numbered parport nodes of dev, plus the override if it exists; other names, such as a
// bare "parport" or one with letters after the prefix, are passed over.
std::vector<ParallelPort> parallelPorts(const fs::path& dev, const std::string& override) {
  std::vector<ParallelPort> ports;
  std::error_code error;
  constexpr std::string_view kPrefix = "parport";
  for (const fs::directory_entry& entry : fs::directory_iterator(dev, error)) {
    const std::string name = entry.path().filename().string();
    if (!name.starts_with(kPrefix) || name.size() == kPrefix.size()) continue;
    const std::string digits = name.substr(kPrefix.size());
    if (digits.find_first_not_of("0123456789") != std::string::npos) continue;
    // Nodes count from 0 and LPT numbers from 1, so parport0 is LPT1.
    ports.push_back(portAt(entry.path().string(), std::stoi(digits) + 1));
  }
  // The override may lie outside dev and has no LPT number of its own; 0 marks it, as numbered
  // nodes start at 1.
  if (!override.empty() && fs::exists(override, error)) ports.push_back(portAt(override, 0));
  std::sort(ports.begin(), ports.end(),
            [](const ParallelPort& a, const ParallelPort& b) { return a.node < b.node; });
  return ports;
}

// The result points into survey.parallel, so it is valid only while the survey lives unchanged.
const ParallelPort* portWithNode(const LinkSurvey& survey, const std::string& node) {
  for (const ParallelPort& port : survey.parallel)
    if (port.node == node) return &port;
  return nullptr;
}

std::string usbPart(const LinkSurvey& survey) {
  if (survey.usb.empty())
    return "no player on USB (no device of the table; see `plyr devices` and the udev rule)";
  // One player that may be opened is enough to rule out permissions as the reason, so it is looked
  // for before the permission message is chosen.
  for (const UsbPlayer& player : survey.usb)
    if (player.usable)
      return "no answer from the player on USB (" + player.node +
             "; is another program using it, or is it still starting?)";
  return "a player on USB (" + survey.usb.front().node +
         ") that this user may not open (see `plyr devices` and the udev rule)";
}

// Tells apart a node that is missing, one this user may not open, and one that could be opened but
// brought no answer.
std::string parallelPart(const LinkSurvey& survey, int lpt) {
  const std::string node = parallelNode(survey, lpt);
  const std::string port = "LPT" + std::to_string(lpt);
  const ParallelPort* found = portWithNode(survey, node);
  if (!found) return "none on " + port + " (" + node + " missing)";
  if (!found->usable)
    return "none on " + port + " (" + node + " may not be opened by this user; join the group " +
           found->group + ")";
  return "no answer on " + port + " (" + node + ")";
}
}  // namespace

std::vector<uint32_t> usbDeviceTable() {
  uint32_t count = 0;
  // The first call passes no buffer and is expected to fail as too small, leaving the needed
  // count. Anything else gives an empty table, with which no USB device matches.
  if (plyrlink_usb_device_table(nullptr, 0, &count) != PLYRLINK_E_BUFFERTOOSMALL || count == 0)
    return {};
  std::vector<uint32_t> ids(count);
  if (plyrlink_usb_device_table(ids.data(), count, &count) != PLYRLINK_OK) return {};
  ids.resize(count);
  return ids;
}

LinkSurvey surveyLinks(const fs::path& sys, const fs::path& dev) {
  LinkSurvey survey;
  const std::vector<uint32_t> table = usbDeviceTable();
  survey.tableSize = table.size();
  survey.usb = usbPlayers(sys, dev, table);
  survey.dev = dev;
  // An unset variable leaves the override empty, which the other functions read as no override.
  if (const char* override = std::getenv("PLYRLINK_PARPORT_DEVICE"))
    survey.parportOverride = override;
  survey.parallel = parallelPorts(dev, survey.parportOverride);
  survey.mounts = mount::mountedPlayers();
  return survey;
}

std::string parallelNode(const LinkSurvey& survey, int lpt) {
  if (!survey.parportOverride.empty()) return survey.parportOverride;
  // LPT3 gives parport2; 0 is raised to 1 first, so it means parport0 as LPT1 does.
  return (survey.dev / ("parport" + std::to_string(std::max(lpt, 1) - 1))).string();
}

std::string describeMissingPlayer(const ControlOptions& options, const LinkSurvey& survey,
                                  const char* device) {
  // A mount of a real player keeps it for itself: that is the reason, whatever the link. A
  // simulated player in use says so itself, and a mount of one holds no real player.
  const auto held = std::find_if(survey.mounts.begin(), survey.mounts.end(),
                                 [](const mount::MountedPlayer& m) { return !m.simulated; });
  // A device setting, unless empty, takes precedence over a mount, so the mount is named only
  // without one.
  if (!(device && *device) && held != survey.mounts.end()) {
    const mount::MountedPlayer& m = *held;
    return "the player is held by plyr mount (pid " + std::to_string(m.server) + ") on " +
           m.mountPoint + "; plyr umount " + m.mountPoint + " lets it go";
  }
  if (device && *device)
    return "no player answered for PLYRLINK_DEVICE=" + std::string(device) +
           " (see the messages above); correct it (sim:DIR[,model=NAME][,clock=virtual]) or "
           "unset it to look for a real player";
  const bool parallelChosen = options.ecp || options.epp || options.byte;
  // Raised to at least 1, as in parallelNode, so that the message's LPT number fits the node it
  // names.
  const int lpt = std::max(options.lpt.value_or(1), 1);
  std::string text;
  if (!parallelChosen) text = usbPart(survey);
  // With no link chosen, the USB part is already in text and the parallel part joins it after a
  // comma.
  if (!options.usb) {
    if (!text.empty()) text += ", ";
    text += parallelPart(survey, lpt);
  }
  return text + "; set PLYRLINK_DEVICE=sim:DIR for the simulated player";
}

}  // namespace plyr
