#pragma once
// The parallel port: opening, direction changes and byte transfers in ECP, EPP and byte mode,
// either through the operating system's port driver or by driving the IEEE 1284 handshakes on
// the port registers ourselves.

#include <cstddef>
#include <cstdint>
#include <string>

#include "DeviceSeams.h"
#include "LinkState.h"
#include "LinkTrace.h"
#include "platform/Clock.h"

namespace plyrlink {

// Results of the port operations.
enum PortResult : int {
  kPortOk = 0,
  kPortWrongHandle = 8,
  kPortNegotiationFailed = 9,
  kPortTerminationFailed = 10,
  kPortDirectionFailed = 11,
  kPortForwardFailed = 12,
};

// Error numbers of an open.
enum PortOpenError : int {
  kOpenNoError = 0,
  kOpenNoDriver = 1,
  kOpenAlreadyOpen = 2,
  kOpenNegotiationFailed = 9,
};

class PortAccess {
 public:
  PortAccess(PortDriverState& state, Clock& clock, DeviceProvider& devices, LinkTrace* trace);

  // error is left untouched by the failures that set no error number.
  PortId openParallelPort(const std::string& portName, int lptNumber, bool ecpRequest, int& error);
  int closeParallelPort(PortId handle);
  int toForward(PortId handle);
  int parallelWrite(PortId handle, const uint8_t* data, size_t length, size_t& written);
  int parallelRead(PortId handle, uint8_t* buffer, size_t length, size_t& got);

  void setTransportTimeout(uint32_t ms);
  void setDelayedByte(bool on);
  void setPortModel(bool on);
  void setPortMode(int mode) { state_.portMode = mode; }
  void setF2rOld(bool on) { state_.f2rOld = on; }
  bool isOpen() const { return state_.handle != kInvalidPort; }

 private:
  PortId openDriverManaged(int lptNumber, int& error);
  PortId openHostManaged(const std::string& portName, int lptNumber, bool ecpRequest, int& error);
  int writeHostManaged(const uint8_t* data, size_t length, size_t& written);
  int readHostManaged(uint8_t* buffer, size_t length, size_t& got);
  bool negotiate();
  bool terminate();
  bool toReverseHost(uint32_t timeoutMs);
  bool toForwardHost(uint32_t timeoutMs);
  bool ecpMode() const { return state_.portMode == kLinkByte || state_.portMode == kLinkEcp; }
  bool hasDma() const;
  void forget();

  PortDriverState& state_;
  Clock& clock_;
  DeviceProvider& devices_;
  LinkTrace* trace_;
};

}  // namespace plyrlink
