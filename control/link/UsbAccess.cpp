/*
 * Talks to one USB player through control requests, which announce, poll or abort a transfer, and
 * two bulk pipes that carry the data. Requests share a retry index and an announced flag in
 * UsbState, and a poll does nothing until an announcement has been accepted.
 */
#include "UsbAccess.h"

#include "ByteOrder.h"

namespace plyrlink {

UsbAccess::UsbAccess(UsbState& state, DeviceProvider& devices, LinkTrace* trace)
    : state_(state), devices_(devices), trace_(trace) {}

bool UsbAccess::openUsbDevice(bool& found) {
  if (state_.device) return false;
  found = false;
  auto device = devices_.openUsb(found);
  if (!device) return false;
  // This product has its pipes numbered the other way round, so both are chosen here once for all
  // later transfers.
  if (device->productId() == kUsbPipe00ReadProduct) {
    state_.readPipe = 0;
    state_.writePipe = 1;
  } else {
    state_.readPipe = 1;
    state_.writePipe = 0;
  }
  state_.device = std::move(device);
  return true;
}

void UsbAccess::closeUsbDevice() {
  if (state_.device) state_.device->close();
  state_.device.reset();
}

void UsbAccess::usbFlush() {
  if (state_.device) state_.device->clearHalt();
}

// Needs an open device. The retry index goes up with each attempt and returns to 0 on success, so
// repeats carry 1, 2 and so on. callOk separates a failed call from a player that answered with a
// status below kUsbStatusOk.
bool UsbAccess::issue(uint32_t code, uint16_t value, bool& callOk) {
  // The request record: retry index, value, a one-byte answer; all little-endian.
  uint8_t record[6];
  putLe16(record, state_.requestRetryIndex);
  putLe16(record + 2, value);
  record[4] = 1;
  record[5] = 0;
  ++state_.requestRetryIndex;
  uint8_t status = 0;
  // Codes lie 4 apart: kUsbCommandWrite gives request 0, and a code 8 higher gives 2.
  const uint8_t request = static_cast<uint8_t>((code - kUsbCommandWrite) / 4);
  callOk = state_.device->controlIn(request, getLe16(record), getLe16(record + 2), status);
  if (trace_) trace_->request(code, record, callOk, status);
  if (!callOk || status < kUsbStatusOk) return false;
  state_.requestRetryIndex = 0;
  return true;
}

bool UsbAccess::usbRequest(uint32_t code, uint16_t value, bool& callOk) {
  callOk = false;
  if (!state_.device) return false;
  // Cleared first, so a refused request does not leave an earlier announcement standing.
  state_.announced = false;
  if (!issue(code, value, callOk)) return false;
  state_.announced = true;
  return true;
}

bool UsbAccess::usbPoll(bool& callOk) {
  callOk = true;
  if (!state_.announced) return true;
  callOk = false;
  if (!state_.device) return false;
  // Calls issue directly because usbRequest would clear the announced flag when the player is not
  // ready yet.
  return issue(kUsbCommandWrite, kUsbNoSequence, callOk);
}

bool UsbAccess::usbAbort() {
  // The abort is sent with index 0xFFFF in place of the running retry count.
  state_.requestRetryIndex = 0xFFFF;
  bool callOk = false;
  return usbRequest(kUsbCommandWrite, kUsbNoSequence, callOk);
}

size_t UsbAccess::usbPipeWrite(const uint8_t* data, size_t length, bool& callOk) {
  callOk = false;
  if (!state_.device) return 0;
  int moved = state_.device->bulkOut(state_.writePipe, data, length);
  // Zero bytes moved is a good call without progress; only a negative result is a failed one.
  callOk = moved >= 0;
  if (moved <= 0) return 0;
  if (trace_) trace_->bytes('>', data, static_cast<size_t>(moved));
  return static_cast<size_t>(moved);
}

size_t UsbAccess::usbPipeRead(uint8_t* buffer, size_t length, bool& callOk) {
  callOk = false;
  if (!state_.device) return 0;
  int moved = state_.device->bulkIn(state_.readPipe, buffer, length);
  callOk = moved >= 0;
  if (moved <= 0) return 0;
  if (trace_) trace_->bytes('<', buffer, static_cast<size_t>(moved));
  return static_cast<size_t>(moved);
}

}  // namespace plyrlink
