/*
 * Hands out the links to real hardware: a new object per call for the parallel port, both kinds
 * sharing portInUse_, and USB devices opened on a context that is made once and kept.
 */
#include "link/backends/RealDeviceProvider.h"

#include <cstdio>
#include <utility>

#include "link/backends/BackendSettings.h"
#include "link/backends/Ieee1284Registers.h"
#include "link/backends/PpdevDriver.h"

namespace plyrlink {

bool RealDeviceProvider::driverManaged() { return parportDriverManaged(); }

std::unique_ptr<ParallelDriver> RealDeviceProvider::parallelDriver(int lptNumber) {
  return std::make_unique<PpdevDriver>(ppdevPath(lptNumber), &portInUse_);
}

std::unique_ptr<PortRegisters> RealDeviceProvider::portRegisters(int lptNumber) {
  return std::make_unique<Ieee1284Registers>(ieee1284PortName(lptNumber), lptNumber, &portInUse_);
}

std::unique_ptr<UsbDevice> RealDeviceProvider::openUsb(bool& found) {
  found = false;
  // If no context could be made, usb_ stays null and the next open tries again.
  if (!usb_) {
    usb_ = makeUsbContext();
    if (!usb_) {
      return nullptr;
    }
  }
  UsbOpenProblem problem;
  auto device = LibusbDevice::openFirst(usb_, usbDeviceTable(), found, problem);
  std::string text = describe(problem);
  // The link retries an open that failed; the reason is worth one line, not one per attempt.
  if (!text.empty() && text != usbProblem_) std::fprintf(stderr, "plyrlink: %s\n", text.c_str());
  // Stored even when empty, so a problem that clears and then comes back is printed again.
  usbProblem_ = std::move(text);
  return device;
}

}  // namespace plyrlink
