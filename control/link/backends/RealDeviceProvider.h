#pragma once
// The devices of the real hardware: ppdev or libieee1284 for the parallel port, libusb for USB.

#include <memory>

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
  std::unique_ptr<UsbDevice> openUsb(bool& found) override;

 private:
  // Started on the first USB open and kept for the provider's life.
  UsbContextPtr usb_;
};

}  // namespace plyrlink
