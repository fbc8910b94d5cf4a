#include "link/backends/BackendSettings.h"

#include <algorithm>
#include <cstdlib>
#include <string>

namespace plyrlink {

namespace {

// Built-in entries: the two pipe assignments of the player family (product 0x5A04 reads from the
// first bulk endpoint, the others from the second) under the family's vendor id. Sites add the
// ids their players report with PLYRLINK_USB_IDS. The udev rule is generated from this table.
constexpr UsbId kBuiltInUsbIds[] = {
    {0x1A2B, 0x5A01},
    {0x1A2B, 0x5A04},
};

constexpr int kMaxLptNumber = 64;

std::string_view trimmed(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) {
    text.remove_prefix(1);
  }
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) {
    text.remove_suffix(1);
  }
  return text;
}

// A 16-bit hexadecimal number of one to four digits, with an optional 0x prefix.
bool parseHex16(std::string_view text, uint16_t& out) {
  if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
    text.remove_prefix(2);
  }
  if (text.empty() || text.size() > 4) {
    return false;
  }
  unsigned value = 0;
  for (const char c : text) {
    unsigned digit;
    if (c >= '0' && c <= '9') {
      digit = static_cast<unsigned>(c - '0');
    } else if (c >= 'a' && c <= 'f') {
      digit = static_cast<unsigned>(c - 'a' + 10);
    } else if (c >= 'A' && c <= 'F') {
      digit = static_cast<unsigned>(c - 'A' + 10);
    } else {
      return false;
    }
    value = value * 16 + digit;
  }
  out = static_cast<uint16_t>(value);
  return true;
}

int clampedLpt(int lptNumber) { return std::clamp(lptNumber, 1, kMaxLptNumber); }

}  // namespace

bool parportDriverManaged(const char* setting) {
  return setting == nullptr || std::string_view(setting) != "host";
}

bool parportDriverManaged() { return parportDriverManaged(std::getenv("PLYRLINK_PARPORT")); }

std::string ppdevPath(int lptNumber, const char* setting) {
  if (setting != nullptr && setting[0] != '\0') {
    return setting;
  }
  return "/dev/parport" + std::to_string(clampedLpt(lptNumber) - 1);
}

std::string ppdevPath(int lptNumber) {
  return ppdevPath(lptNumber, std::getenv("PLYRLINK_PARPORT_DEVICE"));
}

std::string ieee1284PortName(int lptNumber) {
  return "parport" + std::to_string(clampedLpt(lptNumber) - 1);
}

std::vector<UsbId> parseUsbIds(std::string_view text) {
  std::vector<UsbId> ids;
  while (!text.empty() && ids.size() < kMaxUsbIds) {
    const std::size_t comma = text.find(',');
    const std::string_view entry = trimmed(text.substr(0, comma));
    text = comma == std::string_view::npos ? std::string_view{} : text.substr(comma + 1);
    const std::size_t colon = entry.find(':');
    if (colon == std::string_view::npos) {
      continue;
    }
    UsbId id;
    if (parseHex16(trimmed(entry.substr(0, colon)), id.vendor) &&
        parseHex16(trimmed(entry.substr(colon + 1)), id.product)) {
      ids.push_back(id);
    }
  }
  return ids;
}

std::vector<UsbId> usbDeviceTable(const char* setting) {
  std::vector<UsbId> table(std::begin(kBuiltInUsbIds), std::end(kBuiltInUsbIds));
  if (setting != nullptr) {
    for (const UsbId& id : parseUsbIds(setting)) {
      if (std::find(table.begin(), table.end(), id) == table.end()) {
        table.push_back(id);
      }
    }
  }
  return table;
}

std::vector<UsbId> usbDeviceTable() { return usbDeviceTable(std::getenv("PLYRLINK_USB_IDS")); }

}  // namespace plyrlink
