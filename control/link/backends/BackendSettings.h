#pragma once
// The settings that choose and find the real devices: which parallel-port arrangement to use,
// which ppdev node is the port, and which USB ids are players.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace plyrlink {

// PLYRLINK_PARPORT: "driver" (the default, and for any unknown value) lets the kernel do the
// IEEE 1284 work through ppdev; "host" drives the port registers through libieee1284.
bool parportDriverManaged(const char* setting);
bool parportDriverManaged();

// The ppdev node of a port number: PLYRLINK_PARPORT_DEVICE when set, else /dev/parport(N-1).
// Port numbers below 1 are taken as 1.
std::string ppdevPath(int lptNumber, const char* setting);
std::string ppdevPath(int lptNumber);

// The libieee1284 name of a port number: "parport" + (N-1).
std::string ieee1284PortName(int lptNumber);

struct UsbId {
  uint16_t vendor = 0;
  uint16_t product = 0;
  bool operator==(const UsbId&) const = default;
};

// At most this many ids are taken from the setting.
inline constexpr std::size_t kMaxUsbIds = 64;

// "vid:pid[,vid:pid...]" in hexadecimal (an optional 0x prefix, blanks around entries allowed).
// Malformed entries are skipped.
std::vector<UsbId> parseUsbIds(std::string_view text);

// The built-in ids followed by those of PLYRLINK_USB_IDS (given here, or read from the
// environment).
std::vector<UsbId> usbDeviceTable(const char* setting);
std::vector<UsbId> usbDeviceTable();

}  // namespace plyrlink
