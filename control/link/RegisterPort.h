#pragma once
// Bounded waits and byte handshakes on the raw registers of a host-managed port. Control
// changes are made on a copy of the register and written back after each change.

#include <cstddef>
#include <cstdint>

#include "DeviceSeams.h"
#include "platform/Clock.h"
#include "platform/Deadline.h"

namespace plyrlink {

// Status, control and ECR bits as the PC's port registers show them.
namespace reg {
constexpr uint8_t kBusy = 0x80;       // status: busy / PeriphAck (inverse of the line)
constexpr uint8_t kAck = 0x40;        // status: nAck / PeriphClk
constexpr uint8_t kPError = 0x20;     // status: PError / nAckReverse
constexpr uint8_t kSelect = 0x10;     // status: Select / XFlag
constexpr uint8_t kFault = 0x08;      // status: nFault / nPeriphRequest
constexpr uint8_t kStrobe = 0x01;     // control: nStrobe / HostClk
constexpr uint8_t kAutoFd = 0x02;     // control: nAutoFd / HostAck
constexpr uint8_t kInit = 0x04;       // control: nInit / nReverseRequest
constexpr uint8_t kSelectIn = 0x08;   // control: nSelectIn / 1284Active
constexpr uint8_t kDirection = 0x20;  // control: data direction, set = input
constexpr uint8_t kEcrModeMask = 0xE0;
constexpr uint8_t kEcrBidirectional = 0x20;
constexpr uint8_t kEcrEcpFifo = 0x60;
constexpr uint8_t kEcrFifoEmpty = 0x01;
}  // namespace reg

class RegisterPort {
 public:
  RegisterPort(PortRegisters& regs, Clock& clock)
      : regs_(regs), clock_(clock), control_(regs.control()) {}

  void setControl(uint8_t value);
  void setBits(uint8_t bits) { setControl(control_ | bits); }
  void clearBits(uint8_t bits) { setControl(control_ & ~bits); }
  void setEcrMode(uint8_t mode);
  void pause(uint32_t ms) { clock_.sleepMs(ms); }

  bool waitStatusSet(uint8_t bit, uint32_t timeoutMs) { return waitStatus(bit, true, timeoutMs); }
  bool waitStatusClear(uint8_t bit, uint32_t timeoutMs) {
    return waitStatus(bit, false, timeoutMs);
  }
  bool waitEcr(uint8_t bit, bool set, uint32_t timeoutMs);

  // Each returns the bytes moved; the time budget covers the whole transfer.
  size_t ecpWrite(const uint8_t* data, size_t length, const Deadline& budget);
  size_t ecpRead(uint8_t* buffer, size_t length, const Deadline& budget);
  size_t fifoWrite(const uint8_t* data, size_t words, const PortResources& res, uint32_t timeoutMs);
  size_t fifoRead(uint8_t* buffer, size_t words, const PortResources& res, uint32_t timeoutMs);
  size_t eppWrite(const uint8_t* data, size_t length, const Deadline& budget);
  size_t eppRead(uint8_t* buffer, size_t length, const Deadline& budget);

  PortRegisters& registers() { return regs_; }

 private:
  bool waitStatus(uint8_t bit, bool set, uint32_t timeoutMs);

  PortRegisters& regs_;
  Clock& clock_;
  uint8_t control_;
};

}  // namespace plyrlink
