#pragma once
// The link's process-wide state: one port driver, one USB device and one set of transfer
// counters per process, as the player protocol assumes a single engine.

#include <cstdint>
#include <memory>

#include "DeviceSeams.h"

namespace plyrlink {

using PortId = int;
constexpr PortId kInvalidPort = -1;

// Link kinds as the engine and the control number them.
enum LinkKindValue : int { kLinkByte = 1, kLinkEpp = 2, kLinkEcp = 3, kLinkUsb = 16 };

struct PortDriverState {
  PortId handle = kInvalidPort;
  PortId lastHandle = 0;  // handles are numbered so a stale one is recognised
  bool driverManaged = true;
  int portMode = kLinkEcp;
  uint32_t transferTimeout = 3000;
  bool delayedByte = false;
  bool f2rOld = false;
  PortResources resources;
  bool reverse = false;
  std::unique_ptr<ParallelDriver> driver;
  std::unique_ptr<PortRegisters> registers;
};

struct UsbState {
  std::unique_ptr<UsbDevice> device;
  int readPipe = 1;
  int writePipe = 0;
  uint16_t requestRetryIndex = 0;
  bool announced = false;
};

struct TransferState {
  uint32_t currentTimeout = 2000;
  uint32_t zeroProgressLimit = 11;
  uint32_t usbIcg = 0;
  uint32_t usbIbg = 0;
  bool usbCommandPhase = true;
  uint32_t usbPacketSize = 64;
  bool usbFixedPackets = true;
  bool usbLargePackets = false;
  bool usbStreamMode = false;
  int usbStreamState = 0;  // 0 ordinary, 1 run starting, 3 inside a run
  uint16_t commandSequence = 0;
  uint16_t dataSequence = 0;
  uint16_t readSequence = 0;
};

struct LinkState {
  PortDriverState port;
  UsbState usb;
  TransferState transfer;
};

}  // namespace plyrlink
