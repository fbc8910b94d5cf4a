#pragma once
// One player on USB through libusb-1.0. The device requests of the link are vendor IN control
// transfers with one status byte; the two data pipes are the first and second bulk endpoints of
// the claimed interface, in descriptor order.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "link/DeviceSeams.h"
#include "link/backends/BackendSettings.h"

struct libusb_context;
struct libusb_device_handle;

namespace plyrlink {

// Why a device of the table that is attached could not be taken.
struct UsbOpenProblem {
  std::string deviceNode;  // /dev/bus/usb/BBB/DDD
  int libusbError = 0;     // a LIBUSB_ERROR_* value; 0 when nothing went wrong
  bool noBulkPipes = false;
};

// One line for the user that names the device node and says what stands in the way.
std::string describe(const UsbOpenProblem& problem);

// The context is shared so that a device may outlive the provider that opened it.
using UsbContextPtr = std::shared_ptr<libusb_context>;

class LibusbDevice final : public UsbDevice {
 public:
  // Takes over an open handle whose interface is claimed.
  LibusbDevice(UsbContextPtr context, libusb_device_handle* handle, int interfaceNumber,
               uint8_t pipe0Endpoint, uint8_t pipe1Endpoint);
  ~LibusbDevice() override;
  LibusbDevice(const LibusbDevice&) = delete;
  LibusbDevice& operator=(const LibusbDevice&) = delete;

  bool controlIn(uint8_t request, uint16_t value, uint16_t index, uint8_t& status) override;
  int bulkOut(int pipe, const uint8_t* data, size_t length) override;
  int bulkIn(int pipe, uint8_t* buffer, size_t length) override;
  int productId() override;
  void clearHalt() override;
  void close() override;

  // The limit of one control or bulk transfer on the bus; the link keeps its own deadlines.
  void setTransferTimeoutMs(unsigned ms) { timeoutMs_ = ms; }

  // Opens the first attached device whose ids are in the table and that can be opened and
  // claimed; found is false when no device of the table is attached at all. When devices were
  // found but none could be taken, problem tells why for the last of them.
  static std::unique_ptr<LibusbDevice> openFirst(const UsbContextPtr& context,
                                                 const std::vector<UsbId>& table, bool& found,
                                                 UsbOpenProblem& problem);

 private:
  int bulk(int pipe, bool in, uint8_t* data, size_t length);

  UsbContextPtr context_;
  libusb_device_handle* handle_;
  int interface_;
  uint8_t endpoints_[2];
  unsigned timeoutMs_ = 3000;
};

// A libusb context of our own; null when libusb cannot start.
UsbContextPtr makeUsbContext();

}  // namespace plyrlink
