/*
 * Finds an attached device whose ids are in a table, claims its first interface and runs control
 * and bulk transfers on it through libusb. openFirst walks the device list, reads the endpoints of
 * each match and hands the claimed handle to a new LibusbDevice, which owns it until close. A
 * candidate that fails leaves its reason in a UsbOpenProblem, which describe turns into text.
 * After close the handle is null, and the transfer calls fail without reaching libusb.
 */
#include "link/backends/LibusbDevice.h"

#include <libusb.h>

#include <algorithm>
#include <climits>
#include <cstdio>
#include <utility>

namespace plyrlink {

namespace {

constexpr int kInterfaceIndex = 0;

bool inTable(const libusb_device_descriptor& descriptor, const std::vector<UsbId>& table) {
  return std::any_of(table.begin(), table.end(), [&](const UsbId& id) {
    return id.vendor == descriptor.idVendor && id.product == descriptor.idProduct;
  });
}

// A device whose interface does not carry the player's pipes.
constexpr int kNoBulkPipes = 1;

// The interface number and the first two bulk endpoints of the first interface: LIBUSB_SUCCESS,
// kNoBulkPipes, or the libusb error that kept the descriptor from being read.
int findBulkPipes(libusb_device* device, int& interfaceNumber, uint8_t (&endpoints)[2]) {
  libusb_config_descriptor* config = nullptr;
  if (const int r = libusb_get_active_config_descriptor(device, &config); r != LIBUSB_SUCCESS) {
    return r;
  }
  int result = kNoBulkPipes;
  if (config->bNumInterfaces > kInterfaceIndex &&
      config->interface[kInterfaceIndex].num_altsetting > 0) {
    const libusb_interface_descriptor& alt = config->interface[kInterfaceIndex].altsetting[0];
    interfaceNumber = alt.bInterfaceNumber;
    int found = 0;
    // Endpoints of other types are skipped, and the order found decides the pipe numbers:
    // interrupt 0x83, bulk 0x81, bulk 0x02 gives pipe 0 = 0x81 and pipe 1 = 0x02.
    for (int i = 0; i < alt.bNumEndpoints && found < 2; ++i) {
      const libusb_endpoint_descriptor& ep = alt.endpoint[i];
      if ((ep.bmAttributes & LIBUSB_TRANSFER_TYPE_MASK) == LIBUSB_TRANSFER_TYPE_BULK) {
        endpoints[found++] = ep.bEndpointAddress;
      }
    }
    if (found == 2) result = LIBUSB_SUCCESS;
  }
  // alt points into this descriptor, so the number and addresses are copied out before it is
  // freed.
  libusb_free_config_descriptor(config);
  return result;
}

std::string deviceNodeOf(libusb_device* device) {
  char node[32];
  // Both numbers are padded to three digits: bus 1, address 12 gives /dev/bus/usb/001/012.
  std::snprintf(node, sizeof node, "/dev/bus/usb/%03u/%03u", libusb_get_bus_number(device),
                libusb_get_device_address(device));
  return node;
}

}  // namespace

std::string describe(const UsbOpenProblem& problem) {
  const std::string& node = problem.deviceNode;
  // Checked first because libusbError is 0 in this case, and the switch would return an empty
  // text.
  if (problem.noBulkPipes) {
    return "the device at " + node + " is not a player: its interface lacks two bulk endpoints";
  }
  switch (problem.libusbError) {
    case LIBUSB_SUCCESS:
      return {};
    case LIBUSB_ERROR_BUSY:
      return "the player at " + node + " is in use by another program";
    case LIBUSB_ERROR_ACCESS:
      return "no permission to use the player at " + node +
             " (install the plyrlink udev rule and plug the player in again)";
    case LIBUSB_ERROR_NO_DEVICE:
      return "the player at " + node + " was unplugged";
    default:
      return "the player at " + node + " cannot be opened: " +
             libusb_strerror(static_cast<libusb_error>(problem.libusbError));
  }
}

UsbContextPtr makeUsbContext() {
  libusb_context* context = nullptr;
  if (libusb_init(&context) != LIBUSB_SUCCESS) {
    return nullptr;
  }
  // The deleter ends libusb when the last owner, provider or device, lets go of the context.
  return UsbContextPtr(context, [](libusb_context* c) { libusb_exit(c); });
}

LibusbDevice::LibusbDevice(UsbContextPtr context, libusb_device_handle* handle, int interfaceNumber,
                           uint8_t pipe0Endpoint, uint8_t pipe1Endpoint)
    : context_(std::move(context)),
      handle_(handle),
      interface_(interfaceNumber),
      endpoints_{pipe0Endpoint, pipe1Endpoint} {}

LibusbDevice::~LibusbDevice() { close(); }

bool LibusbDevice::controlIn(uint8_t request, uint16_t value, uint16_t index, uint8_t& status) {
  if (handle_ == nullptr) {
    return false;
  }
  constexpr auto kRequestType =
      static_cast<uint8_t>(static_cast<unsigned>(LIBUSB_ENDPOINT_IN) |
                           static_cast<unsigned>(LIBUSB_REQUEST_TYPE_VENDOR) |
                           static_cast<unsigned>(LIBUSB_RECIPIENT_DEVICE));
  unsigned char byte = 0;
  const int n =
      libusb_control_transfer(handle_, kRequestType, request, value, index, &byte, 1, timeoutMs_);
  // n is a byte count or a negative error; an empty reply fails too, and status is then left
  // unchanged.
  if (n != 1) {
    return false;
  }
  status = byte;
  return true;
}

int LibusbDevice::bulk(int pipe, bool in, uint8_t* data, size_t length) {
  // libusb takes the length as an int, so a larger one is refused before the cast below could
  // change it.
  if (handle_ == nullptr || pipe < 0 || pipe > 1 || length > static_cast<size_t>(INT_MAX)) {
    return -1;
  }
  const uint8_t endpoint = endpoints_[pipe];
  // A pipe moves data one way only.
  if (((endpoint & LIBUSB_ENDPOINT_DIR_MASK) == LIBUSB_ENDPOINT_IN) != in) {
    return -1;
  }
  // Comes after the direction check, so an empty transfer on the wrong pipe still fails.
  if (length == 0) {
    return 0;
  }
  int transferred = 0;
  const int result = libusb_bulk_transfer(handle_, endpoint, data, static_cast<int>(length),
                                          &transferred, timeoutMs_);
  // A time-out that moved part of the data counts as a short transfer: 512 of 4096 bytes returns
  // 512, while a time-out with nothing moved returns -1.
  if (result == LIBUSB_SUCCESS || (result == LIBUSB_ERROR_TIMEOUT && transferred > 0)) {
    return transferred;
  }
  return -1;
}

int LibusbDevice::bulkOut(int pipe, const uint8_t* data, size_t length) {
  // libusb takes a non-const buffer for both directions; it does not write to an OUT buffer.
  return bulk(pipe, false, const_cast<uint8_t*>(data), length);
}

int LibusbDevice::bulkIn(int pipe, uint8_t* buffer, size_t length) {
  return bulk(pipe, true, buffer, length);
}

int LibusbDevice::productId() {
  if (handle_ == nullptr) {
    return -1;
  }
  libusb_device_descriptor descriptor{};
  if (libusb_get_device_descriptor(libusb_get_device(handle_), &descriptor) != LIBUSB_SUCCESS) {
    // No product id can equal -1, since ids are 16-bit unsigned values.
    return -1;
  }
  return descriptor.idProduct;
}

void LibusbDevice::clearHalt() {
  if (handle_ == nullptr) {
    return;
  }
  for (const uint8_t endpoint : endpoints_) {
    libusb_clear_halt(handle_, endpoint);
  }
}

void LibusbDevice::close() {
  if (handle_ == nullptr) {
    return;
  }
  // The interface goes back before the handle closes, which also lets libusb reattach a kernel
  // driver it had detached. The destructor gets here before context_ is dropped, so the context is
  // still alive.
  libusb_release_interface(handle_, interface_);
  libusb_close(handle_);
  handle_ = nullptr;
}

std::unique_ptr<LibusbDevice> LibusbDevice::openFirst(const UsbContextPtr& context,
                                                      const std::vector<UsbId>& table, bool& found,
                                                      UsbOpenProblem& problem) {
  found = false;
  problem = UsbOpenProblem{};
  if (!context) {
    return nullptr;
  }
  libusb_device** list = nullptr;
  const ssize_t count = libusb_get_device_list(context.get(), &list);
  if (count < 0) {
    return nullptr;
  }
  std::unique_ptr<LibusbDevice> opened;
  for (ssize_t i = 0; i < count && !opened; ++i) {
    libusb_device* device = list[i];
    libusb_device_descriptor descriptor{};
    if (libusb_get_device_descriptor(device, &descriptor) != LIBUSB_SUCCESS ||
        !inTable(descriptor, table)) {
      continue;
    }
    // Set before any attempt to open, so a busy player gives found = true with a null result.
    found = true;
    // Starts afresh for each match, so the reason of an earlier candidate does not linger.
    problem = UsbOpenProblem{deviceNodeOf(device)};
    int interfaceNumber = 0;
    uint8_t endpoints[2] = {0, 0};
    if (const int r = findBulkPipes(device, interfaceNumber, endpoints); r != LIBUSB_SUCCESS) {
      // kNoBulkPipes is positive and libusb errors are negative, so one int can carry both without
      // a clash.
      problem.noBulkPipes = r == kNoBulkPipes;
      problem.libusbError = r == kNoBulkPipes ? 0 : r;
      continue;
    }
    libusb_device_handle* handle = nullptr;
    if (const int r = libusb_open(device, &handle); r != LIBUSB_SUCCESS) {
      problem.libusbError = r;
      continue;
    }
    // A kernel driver bound to the interface is set aside while we hold it (not supported on
    // every platform; then the claim decides).
    libusb_set_auto_detach_kernel_driver(handle, 1);
    if (const int r = libusb_claim_interface(handle, interfaceNumber); r != LIBUSB_SUCCESS) {
      problem.libusbError = r;
      // No LibusbDevice owns the handle yet, so it must be closed here.
      libusb_close(handle);
      continue;
    }
    // An earlier candidate may have failed; success must not leave its reason behind.
    problem = UsbOpenProblem{};
    opened = std::make_unique<LibusbDevice>(context, handle, interfaceNumber, endpoints[0],
                                            endpoints[1]);
  }
  // The 1 drops the list's reference to each device; an open handle holds its own, so the opened
  // device stays valid.
  libusb_free_device_list(list, 1);
  return opened;
}

}  // namespace plyrlink
