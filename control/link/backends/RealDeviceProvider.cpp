#include "link/backends/RealDeviceProvider.h"

#include "link/backends/BackendSettings.h"
#include "link/backends/Ieee1284Registers.h"
#include "link/backends/PpdevDriver.h"

namespace plyrlink {

bool RealDeviceProvider::driverManaged() { return parportDriverManaged(); }

std::unique_ptr<ParallelDriver> RealDeviceProvider::parallelDriver(int lptNumber) {
  return std::make_unique<PpdevDriver>(ppdevPath(lptNumber));
}

std::unique_ptr<PortRegisters> RealDeviceProvider::portRegisters(int lptNumber) {
  return std::make_unique<Ieee1284Registers>(ieee1284PortName(lptNumber), lptNumber);
}

std::unique_ptr<UsbDevice> RealDeviceProvider::openUsb(bool& found) {
  found = false;
  if (!usb_) {
    usb_ = makeUsbContext();
    if (!usb_) {
      return nullptr;
    }
  }
  return LibusbDevice::openFirst(usb_, usbDeviceTable(), found);
}

}  // namespace plyrlink
