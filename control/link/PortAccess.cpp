/*
 * Opens one parallel port at a time and routes its transfers to the port driver or to register
 * handshakes, depending on which object the open stored. Handle, direction flag, mode and timeout
 * live in the PortDriverState passed in. The mode must be set before opening, because the driver's
 * open and the negotiation both use it. On the register path in ECP or byte mode, a transfer first
 * turns the link if the direction flag disagrees, then uses DMA, the FIFO or single-byte
 * handshakes. Closing leaves the negotiated mode and drops the handle.
 */
#include "PortAccess.h"

#include <algorithm>

#include "RegisterPort.h"

namespace plyrlink {

namespace {
constexpr uint32_t kNegotiationAnswerMs = 5;
constexpr uint32_t kDriverOpenTimeoutMs = 300;
}  // namespace

PortAccess::PortAccess(PortDriverState& state, Clock& clock, DeviceProvider& devices,
                       LinkTrace* trace)
    : state_(state), clock_(clock), devices_(devices), trace_(trace) {}

// A second open returns the existing, valid handle along with kOpenAlreadyOpen, so a caller has to
// look at error to tell it from a fresh open.
PortId PortAccess::openParallelPort(const std::string& portName, int lptNumber, bool ecpRequest,
                                    int& error) {
  if (isOpen()) {
    error = kOpenAlreadyOpen;
    return state_.handle;
  }
  state_.driverManaged = devices_.driverManaged();
  state_.reverse = false;
  return state_.driverManaged ? openDriverManaged(lptNumber, error)
                              : openHostManaged(portName, lptNumber, ecpRequest, error);
}

PortId PortAccess::openDriverManaged(int lptNumber, int& error) {
  auto driver = devices_.parallelDriver(lptNumber);
  if (!driver || !driver->open(state_.portMode, state_.f2rOld)) return kInvalidPort;
  driver->setTimeout(kDriverOpenTimeoutMs);
  if (!driver->usable()) {
    driver->release();
    driver->close();
    return kInvalidPort;
  }
  state_.driver = std::move(driver);
  if (state_.transferTimeout == 0) state_.transferTimeout = 30;
  // Handles count up from lastHandle, which forget() does not reset, so a handle kept from an
  // earlier open fails the comparison in later calls.
  state_.handle = ++state_.lastHandle;
  error = kOpenNoError;
  return state_.handle;
}

PortId PortAccess::openHostManaged(const std::string& portName, int lptNumber, bool ecpRequest,
                                   int& error) {
  auto regs = devices_.portRegisters(lptNumber);
  if (!regs || !regs->openDriver()) {
    error = kOpenNoDriver;
    return kInvalidPort;
  }
  PortResources resources;
  if (!regs->allocate(ecpRequest, portName, resources)) {
    regs->closeDriver();
    return kInvalidPort;
  }
  // A word size the FIFO cannot have would make the FIFO paths misbehave: treat it as none.
  if (resources.wordSize != 1 && resources.wordSize != 2 && resources.wordSize != 4) {
    resources.fifo = false;
    resources.wordSize = 1;
  }
  state_.resources = resources;
  state_.registers = std::move(regs);
  if (state_.transferTimeout == 0) state_.transferTimeout = 30;
  // The handle is issued before negotiating because closeParallelPort, used below when negotiation
  // fails, rejects any handle that is not the current one.
  state_.handle = ++state_.lastHandle;
  if (negotiate()) return state_.handle;
  state_.registers->release();
  closeParallelPort(state_.handle);
  error = kOpenNegotiationFailed;
  return kInvalidPort;
}

// A failed termination changes only the result: the driver is still closed and the state
// forgotten, so the handle is invalid afterwards either way.
int PortAccess::closeParallelPort(PortId handle) {
  if (handle == kInvalidPort || handle != state_.handle) return kPortWrongHandle;
  int result = kPortOk;
  if (state_.driver) {
    state_.driver->release();
    state_.driver->close();
  } else if (state_.registers) {
    RegisterPort(*state_.registers, clock_).setEcrMode(reg::kEcrBidirectional);
    if (!terminate()) result = kPortTerminationFailed;
    state_.registers->release();
    state_.registers->closeDriver();
  }
  forget();
  return result;
}

void PortAccess::forget() {
  state_.driver.reset();
  state_.registers.reset();
  state_.handle = kInvalidPort;
  state_.reverse = false;
}

// On a driver-managed system the value goes straight to the driver and is not stored; with no
// driver open it is dropped. Otherwise it is kept for later register transfers, with 0 replaced by
// 30 ms.
void PortAccess::setTransportTimeout(uint32_t ms) {
  if (devices_.driverManaged() || state_.driver) {
    if (state_.driver) state_.driver->setTimeout(ms);
    return;
  }
  state_.transferTimeout = ms == 0 ? 30 : ms;
}

void PortAccess::setDelayedByte(bool on) {
  state_.delayedByte = on;
  if (state_.driver) state_.driver->setDelayedByte(on);
}

void PortAccess::setPortModel(bool on) {
  if (state_.driver) state_.driver->setPortModel(on);
}

int PortAccess::toForward(PortId handle) {
  if (handle == kInvalidPort || handle != state_.handle) return kPortWrongHandle;
  // EPP mode keeps no direction flag here, so there is nothing to turn.
  if (state_.portMode == kLinkEpp) return kPortOk;
  if (state_.driver) return state_.driver->toForward() ? kPortOk : kPortDirectionFailed;
  return toForwardHost(state_.transferTimeout) ? kPortOk : kPortDirectionFailed;
}

// kPortOk does not mean that everything was sent. Timeouts during the transfer show only as a
// written count below length, so callers must check both.
int PortAccess::parallelWrite(PortId handle, const uint8_t* data, size_t length, size_t& written) {
  written = 0;
  if (handle == kInvalidPort || handle != state_.handle) return kPortWrongHandle;
  int result = kPortOk;
  if (state_.driver) {
    state_.driver->write(data, length, written);
  } else {
    result = writeHostManaged(data, length, written);
  }
  if (trace_ && written) trace_->bytes('>', data, written);
  return result;
}

int PortAccess::parallelRead(PortId handle, uint8_t* buffer, size_t length, size_t& got) {
  got = 0;
  if (handle == kInvalidPort || handle != state_.handle) return kPortWrongHandle;
  int result = kPortOk;
  if (state_.driver) {
    state_.driver->read(buffer, length, got);
  } else {
    result = readHostManaged(buffer, length, got);
  }
  if (trace_ && got) trace_->bytes('<', buffer, got);
  return result;
}

bool PortAccess::hasDma() const {
  return state_.resources.dmaChannel != 0 && state_.resources.dmaChannel != 16;
}

int PortAccess::writeHostManaged(const uint8_t* data, size_t length, size_t& written) {
  PortRegisters& regs = *state_.registers;
  const PortResources& res = state_.resources;
  uint32_t timeout = state_.transferTimeout;
  if (ecpMode()) {
    if (state_.reverse) {
      // Status 0x5x means kAck and kSelect set, kBusy and kPError clear: the player is still in
      // the reverse phase and can simply be turned. With another pattern the mode is negotiated
      // again, which also ends with a turn to forward.
      if ((regs.status() & 0xF0) == 0x50) {
        Deadline turn(clock_, timeout);
        if (!toForwardHost(timeout)) return kPortForwardFailed;
        // Time spent turning is taken off the transfer's limit. The min keeps the unsigned value
        // from wrapping: with a limit of 30 ms and a turn of 35 ms, 0 is left.
        timeout -= std::min(timeout, turn.elapsed());
      } else if (!negotiate()) {
        return kPortNegotiationFailed;
      }
    } else {
      RegisterPort(regs, clock_).clearBits(reg::kDirection);
    }
    // RegisterPort copies the control register when constructed, so this one must be made after
    // the direction change above; an older copy would write the previous control bits back.
    RegisterPort port(regs, clock_);
    Deadline budget(clock_, timeout);
    // The FIFO takes whole words, so the remainder goes by byte handshake. With 4-byte words, 10
    // bytes split into bulk 8 and rest 2; without a FIFO all bytes are rest.
    const size_t rest = res.fifo ? length % res.wordSize : length;
    const size_t bulk = length - rest;
    if (hasDma()) {
      uint32_t moved = 0;
      bool finished = false;
      if (regs.dmaStartWrite(data, bulk)) {
        while (!(finished = regs.dmaFinished(moved)) && !budget.passed()) {
        }
        if (!finished) regs.dmaStop(moved);
      }
      written = std::min<size_t>(moved, bulk);
      // The tail follows only a finished DMA run. After a stopped one it would leave a gap in the
      // stream, so the shorter count is returned instead.
      if (finished) written += port.ecpWrite(data + written, length - written, budget);
    } else if (!res.fifo || (length < 4 && state_.delayedByte)) {
      written = port.ecpWrite(data, length, budget);
    } else {
      port.setEcrMode(reg::kEcrEcpFifo);
      // The FIFO path gets the plain timeout, applied to each wait inside it, whereas the byte
      // handshakes share one budget for the whole transfer.
      written = port.fifoWrite(data, bulk / res.wordSize, res, timeout);
      port.setEcrMode(reg::kEcrBidirectional);
      if (written == bulk && rest) written += port.ecpWrite(data + bulk, rest, budget);
    }
  } else if (state_.portMode == kLinkEpp) {
    RegisterPort port(regs, clock_);
    written = port.eppWrite(data, length, Deadline(clock_, timeout));
  }
  // The data lines are left as input between writes; the next forward ECP write clears the bit
  // again before sending.
  RegisterPort(regs, clock_).setBits(reg::kDirection);
  return kPortOk;
}

int PortAccess::readHostManaged(uint8_t* buffer, size_t length, size_t& got) {
  PortRegisters& regs = *state_.registers;
  const PortResources& res = state_.resources;
  uint32_t timeout = state_.transferTimeout;
  if (ecpMode()) {
    if (!state_.reverse) {
      Deadline turn(clock_, timeout);
      // All five status bits set is taken as an idle forward link that can be reversed directly.
      // Any other pattern needs a new negotiation first, which leaves the link forward for the
      // turn below.
      if ((regs.status() & 0xF8) != 0xF8 && !negotiate()) return kPortNegotiationFailed;
      if (!toReverseHost(timeout)) return kPortDirectionFailed;
      timeout -= std::min(timeout, turn.elapsed());
    }
    RegisterPort port(regs, clock_);
    Deadline budget(clock_, timeout);
    const size_t rest = res.fifo ? length % res.wordSize : length;
    const size_t bulk = length - rest;
    // Short reads skip DMA: only lengths above dmaThreshold use it, while the write path has no
    // such limit.
    if (hasDma() && length > res.dmaThreshold) {
      uint32_t moved = 0;
      bool finished = false;
      if (regs.dmaStartRead(buffer, bulk)) {
        while (!(finished = regs.dmaFinished(moved)) && !budget.passed()) {
        }
        if (!finished) regs.dmaStop(moved);
      }
      got = std::min<size_t>(moved, bulk);
      if (finished) got += port.ecpRead(buffer + got, length - got, budget);
    } else if (res.fifo) {
      if (length < 4 && state_.delayedByte) {
        got = port.ecpRead(buffer, length, budget);
      } else {
        port.setEcrMode(reg::kEcrEcpFifo);
        port.clearBits(reg::kAutoFd);
        got = port.fifoRead(buffer, bulk / res.wordSize, res, timeout);
        port.setEcrMode(reg::kEcrBidirectional);
        if (got == bulk && rest) got += port.ecpRead(buffer + bulk, rest, budget);
      }
    } else {
      got = port.ecpRead(buffer, length, budget);
    }
  } else if (state_.portMode == kLinkEpp) {
    RegisterPort port(regs, clock_);
    got = port.eppRead(buffer, length, Deadline(clock_, timeout));
  }
  return kPortOk;
}

// Requests EPP (0x40) or ECP (0x10) by the IEEE 1284 negotiation handshake, trying the opening
// step twice. kSelect must stay set after each later step, as it shows that the player accepts the
// requested mode. A failure restores the control value the attempt began with.
bool PortAccess::negotiate() {
  RegisterPort port(*state_.registers, clock_);
  PortRegisters& regs = port.registers();
  const uint32_t timeout = state_.transferTimeout;
  port.setEcrMode(reg::kEcrBidirectional);
  port.pause(1);
  const uint8_t extensibility = state_.portMode == kLinkEpp ? 0x40 : 0x10;
  // Of the four masked bits, kPError, kSelect and kFault must be set (0x38) and kAck clear; kBusy
  // is ignored.
  auto answered = [&] { return (regs.status() & 0x78) == 0x38; };
  for (int attempt = 0; attempt < 2; ++attempt) {
    port.setControl(0x2C);
    port.pause(3);
    port.clearBits(reg::kDirection);
    port.pause(2);
    regs.setData(extensibility);
    port.setBits(reg::kAutoFd);
    port.pause(1);
    port.clearBits(reg::kSelectIn);
    Deadline answer(clock_, kNegotiationAnswerMs);
    bool seen = false;
    while (!(seen = answered()) && !answer.passed()) {
    }
    if (seen) break;
  }
  auto fail = [&] {
    port.setControl(0x2C);
    return false;
  };
  if (!answered()) return fail();
  port.setBits(reg::kStrobe);
  port.pause(1);
  port.clearBits(reg::kStrobe);
  port.clearBits(reg::kAutoFd);
  auto selected = [&] { return (regs.status() & reg::kSelect) != 0; };
  if (!port.waitStatusSet(reg::kBusy, timeout) || !selected()) return fail();
  if (!port.waitStatusClear(reg::kPError, timeout) || !selected()) return fail();
  if (!port.waitStatusSet(reg::kAck, timeout) || !selected()) return fail();
  port.setBits(reg::kAutoFd);
  if (!port.waitStatusSet(reg::kPError, timeout) || !selected()) return fail();
  port.clearBits(reg::kAutoFd);
  port.pause(3);
  // toForwardHost does nothing while the flag says forward, so it is set first to force a real
  // turn. If that turn fails, the flag stays reverse and the next write deals with it.
  state_.reverse = true;
  toForwardHost(timeout);
  return true;
}

bool PortAccess::terminate() {
  const uint32_t timeout = state_.transferTimeout;
  if (state_.reverse) {
    toForwardHost(timeout);
    clock_.sleepMs(3);
  } else {
    RegisterPort(*state_.registers, clock_).setEcrMode(reg::kEcrBidirectional);
    clock_.sleepMs(1);
  }
  RegisterPort port(*state_.registers, clock_);
  port.setBits(reg::kDirection);
  port.setBits(reg::kSelectIn);
  port.clearBits(reg::kAutoFd);
  bool ok = port.waitStatusClear(reg::kBusy, timeout) &&
            port.waitStatusSet(reg::kSelect, timeout) && port.waitStatusClear(reg::kAck, timeout);
  // The second half of the handshake is driven even after a failed wait, so kAutoFd ends up
  // cleared on both paths.
  port.setBits(reg::kAutoFd);
  if (ok) ok = port.waitStatusSet(reg::kSelect, timeout) && port.waitStatusSet(reg::kAck, timeout);
  port.clearBits(reg::kAutoFd);
  return ok;
}

bool PortAccess::toReverseHost(uint32_t timeoutMs) {
  if (state_.reverse) return true;
  RegisterPort port(*state_.registers, clock_);
  port.setEcrMode(reg::kEcrBidirectional);
  port.setControl(state_.f2rOld ? 0x24 : 0x26);
  port.setEcrMode(reg::kEcrBidirectional);
  port.pause(1);
  port.clearBits(reg::kInit);
  if (!port.waitStatusClear(reg::kPError, timeoutMs)) return false;
  // The flag changes only once the player has confirmed the reversal by clearing kPError.
  state_.reverse = true;
  return true;
}

bool PortAccess::toForwardHost(uint32_t timeoutMs) {
  if (!state_.reverse) return true;
  RegisterPort port(*state_.registers, clock_);
  port.setEcrMode(reg::kEcrBidirectional);
  // 0x22 is kDirection plus kAutoFd. kInit stays clear here, so the reverse request is withdrawn
  // only by the separate step after the pause.
  port.setControl(0x22);
  port.pause(1);
  port.setBits(reg::kInit);
  port.setBits(reg::kAutoFd);
  if (!port.waitStatusSet(reg::kPError, timeoutMs)) return false;
  // The PC drives the data lines only after kPError confirms the turn; doing it earlier could have
  // both ends driving them at once.
  port.clearBits(reg::kDirection);
  state_.reverse = false;
  return true;
}

}  // namespace plyrlink
