#pragma once
// The devices of the real hardware: ppdev or libieee1284 for the parallel port, libusb for USB.

#include <memory>
#include <string>

#include "link/DeviceSeams.h"
#include "link/backends/LibusbDevice.h"

namespace plyrlink {

class RealDeviceProvider final : public DeviceProvider {
 public:
  RealDeviceProvider() = default;

  // PLYRLINK_PARPORT: "host" for raw registers, otherwise the kernel's ppdev.
  bool driverManaged() override;
  std::unique_ptr<ParallelDriver> parallelDriver(int lptNumber) override;
  std::unique_ptr<PortRegisters> portRegisters(int lptNumber) override;
  // Devices from the built-in table and PLYRLINK_USB_IDS.
  // A player that is attached but cannot be taken (held by another program, no permission) is
  // named on stderr once, with its device node.
  std::unique_ptr<UsbDevice> openUsb(bool& found) override;

  // What stood in the way at the last USB open; empty when nothing did.
  const std::string& usbProblem() const { return usbProblem_; }

 private:
  // Started on the first USB open and kept for the provider's life.
  UsbContextPtr usb_;
  std::string usbProblem_;
  // The parallel port last reported in use, so that the retries of one open say it once.
  std::string portInUse_;
};

}  // namespace plyrlink
