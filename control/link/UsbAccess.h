#pragma once
// The player's USB interface: announcements and polls on the control pipe, data on two bulk
// pipes whose roles depend on the product id.

#include <cstddef>
#include <cstdint>

#include "DeviceSeams.h"
#include "LinkState.h"
#include "LinkTrace.h"

namespace plyrlink {

// Device requests of the player's USB interface.
enum UsbRequestCode : uint32_t {
  kUsbFlush = 0x220004,
  kUsbCommandWrite = 0x222000,  // also poll and abort
  kUsbDataWrite = 0x222004,
  kUsbRead = 0x222008,
  kUsbLargeWrite = 0x22200C,
};

constexpr uint16_t kUsbPipe00ReadProduct = 0x5A04;
constexpr uint16_t kUsbNoSequence = 0xFFFF;
constexpr uint8_t kUsbStatusOk = 0x40;

class UsbAccess {
 public:
  UsbAccess(UsbState& state, DeviceProvider& devices, LinkTrace* trace);

  bool openUsbDevice(bool& found);
  void closeUsbDevice();
  void usbFlush();
  // callOk tells whether the device call itself went through, whatever the status said.
  bool usbRequest(uint32_t code, uint16_t value, bool& callOk);
  bool usbPoll(bool& callOk);
  bool usbAbort();
  size_t usbPipeWrite(const uint8_t* data, size_t length, bool& callOk);
  size_t usbPipeRead(uint8_t* buffer, size_t length, bool& callOk);
  bool isOpen() const { return state_.device != nullptr; }

 private:
  bool issue(uint32_t code, uint16_t value, bool& callOk);

  UsbState& state_;
  DeviceProvider& devices_;
  LinkTrace* trace_;
};

}  // namespace plyrlink
