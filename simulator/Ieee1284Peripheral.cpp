// The player behind a host-managed parallel port: the host drives the IEEE 1284 handshakes by
// writing the control register and reading the status register; this peripheral reacts to each
// control change the way the player's port logic does. Everything is in register-bit terms.

#include <algorithm>
#include <array>
#include <cstring>
#include <deque>

#include "SimApi.h"

namespace plyrsim {

namespace {

// Control register bits.
constexpr uint8_t kStrobe = 0x01;    // nStrobe / HostClk / EPP write
constexpr uint8_t kAutoFd = 0x02;    // nAutoFd / HostAck / EPP data strobe
constexpr uint8_t kInit = 0x04;      // nInit / nReverseRequest
constexpr uint8_t kSelectIn = 0x08;  // nSelectIn / 1284Active

// Status register bits.
constexpr uint8_t kBusy = 0x80;  // busy / PeriphAck (inverse of the line)
constexpr uint8_t kAck = 0x40;   // nAck / PeriphClk
constexpr uint8_t kPError = 0x20;
constexpr uint8_t kSelect = 0x10;  // Select / XFlag
constexpr uint8_t kFault = 0x08;

constexpr uint8_t kCompatibilityIdle = kBusy | kAck | kSelect | kFault;      // 0xD8
constexpr uint8_t kNegotiationAnswer = kPError | kSelect | kFault;           // 0x38
constexpr uint8_t kForwardIdle = kBusy | kAck | kPError | kSelect | kFault;  // 0xF8
constexpr uint8_t kReverseIdle = kAck | kSelect | kFault;                    // 0x58
constexpr uint8_t kTerminationAnswer = kSelect | kFault;                     // 0x18
constexpr uint8_t kNoPeripheral = kAck | kPError | kSelect | kFault;         // 0x78

// Extended control register.
constexpr uint8_t kEcrModeMask = 0xE0;
constexpr uint8_t kEcrEcpMode = 0x60;
constexpr uint8_t kEcrEmpty = 0x01;
constexpr uint8_t kEcrFull = 0x02;

// Extensibility bytes of the negotiation.
constexpr uint8_t kRequestEcp = 0x10;
constexpr uint8_t kRequestEpp = 0x40;

bool rose(uint8_t before, uint8_t after, uint8_t bit) { return !(before & bit) && (after & bit); }
bool fell(uint8_t before, uint8_t after, uint8_t bit) { return (before & bit) && !(after & bit); }

}  // namespace

struct Ieee1284Peripheral::Impl {
  enum class NegotiationStage { AwaitStrobe, AwaitStrobeRelease, AwaitHostBusyHigh, AwaitSetup };
  enum class EppCycle { Idle, Write, Read };
  enum class TerminationStage { AwaitHostBusyLow, AwaitHostAck, AwaitRelease };

  Impl(Ieee1284Peripheral& o, Player& p, TimeSource n) : owner(o), player(p), now(std::move(n)) {}

  // Gone, or stalled: a player that could not keep a file answers no handshake until the host
  // lets go of the port.
  bool dropped() const { return player.faults().dropped || stalled; }
  size_t wordSize() const {
    const uint32_t w = owner.resources.wordSize;
    return (w == 2 || w == 4) ? w : 1;
  }
  size_t fifoDepth() const { return std::max<uint32_t>(owner.resources.fifoDepth, 1); }
  bool dmaPresent() const {
    return allocated && owner.resources.dmaChannel != 0 && owner.resources.dmaChannel != 16;
  }
  bool ecpFifoMode() const { return (ecr & kEcrModeMask) == kEcrEcpMode; }

  // Shows the given statuses one per status read before the settled one (the peripheral's lines
  // change one after the other).
  void showSteps(std::initializer_list<uint8_t> values, uint8_t settled) {
    steps.assign(values.begin(), values.end());
    status = settled;
  }

  // Makes sure at least n reply bytes wait in the peripheral's own buffer.
  bool fill(size_t n) {
    while (toHost.size() < n) {
      uint8_t byte = 0;
      if (player.send(&byte, 1) == 0) return false;
      toHost.push_back(byte);
    }
    return true;
  }

  void toPlayer(const uint8_t* data, size_t length) {
    if (!player.receive(data, length)) stalled = true;
  }

  void enter(Phase next, uint8_t settled) {
    phase = next;
    status = settled;
    steps.clear();
    presented = false;
    driving = false;
    eppCycle = EppCycle::Idle;
  }

  // Puts the next reply byte on the data lines when the host is ready for it.
  void pump() {
    if (dropped()) return;
    if (phase == Phase::EcpReverse && !ecpFifoMode() && (control & kAutoFd) && !presented &&
        fill(1)) {
      dataFromPeripheral = toHost.front();
      driving = true;
      presented = true;
      status &= static_cast<uint8_t>(~kAck);
    } else if (phase == Phase::Epp && eppCycle == EppCycle::Read && !presented && fill(1)) {
      dataFromPeripheral = toHost.front();
      driving = true;
      presented = true;
      status &= static_cast<uint8_t>(~kBusy);
    }
  }

  void startNegotiation() {
    ++negotiations;
    extensibility = dataFromHost;
    if (owner.refuseNegotiation) {
      enter(Phase::Compatibility, kCompatibilityIdle);
      return;
    }
    enter(Phase::Negotiating, kNegotiationAnswer);
    negotiation = NegotiationStage::AwaitStrobe;
  }

  void negotiating(uint8_t before, uint8_t after) {
    if (rose(before, after, kSelectIn)) {  // the host gave up
      enter(Phase::Compatibility, kCompatibilityIdle);
      return;
    }
    const bool supported = extensibility == kRequestEcp || extensibility == kRequestEpp;
    if (negotiation == NegotiationStage::AwaitStrobe && rose(before, after, kStrobe)) {
      negotiation = NegotiationStage::AwaitStrobeRelease;
    }
    if (negotiation == NegotiationStage::AwaitStrobeRelease && !(after & kStrobe)) {
      negotiation = NegotiationStage::AwaitHostBusyHigh;
    }
    if (negotiation == NegotiationStage::AwaitHostBusyHigh && !(after & kAutoFd)) {
      // Busy goes, nAckReverse falls, then PeriphClk rises; XFlag tells whether the mode is there.
      const uint8_t xflag = supported ? kSelect : 0;
      showSteps(
          {static_cast<uint8_t>(kBusy | kPError | xflag), static_cast<uint8_t>(kBusy | xflag)},
          static_cast<uint8_t>(kBusy | kAck | xflag));
      negotiation = NegotiationStage::AwaitSetup;
      return;
    }
    if (negotiation == NegotiationStage::AwaitSetup && supported && rose(before, after, kAutoFd)) {
      enter(extensibility == kRequestEpp ? Phase::Epp : Phase::EcpForward, kForwardIdle);
    }
  }

  void startTermination(uint8_t after) {
    enter(Phase::Terminating, status);
    termination = TerminationStage::AwaitHostBusyLow;
    terminating(after);
  }

  void terminating(uint8_t after) {
    switch (termination) {
      case TerminationStage::AwaitHostBusyLow:
        if (!(after & kAutoFd)) {
          showSteps({kReverseIdle}, kTerminationAnswer);
          termination = TerminationStage::AwaitHostAck;
        }
        return;
      case TerminationStage::AwaitHostAck:
        if (after & kAutoFd) {
          status = kReverseIdle;  // Select and nAck both high again
          termination = TerminationStage::AwaitRelease;
        }
        return;
      case TerminationStage::AwaitRelease:
        if (!(after & kAutoFd)) enter(Phase::Compatibility, kCompatibilityIdle);
        return;
    }
  }

  void ecpForward(uint8_t before, uint8_t after) {
    if (fell(before, after, kInit)) {
      enter(Phase::EcpReverse, kReverseIdle);
      return;
    }
    if (rose(before, after, kStrobe)) {
      toPlayer(&dataFromHost, 1);
      ++fromHostByHandshake;
      status &= static_cast<uint8_t>(~kBusy);
    } else if (fell(before, after, kStrobe)) {
      status |= kBusy;
    }
  }

  void ecpReverse(uint8_t before, uint8_t after) {
    if (rose(before, after, kInit)) {
      enter(Phase::EcpForward, kForwardIdle);
      return;
    }
    if (fell(before, after, kAutoFd) && presented) {
      // The host took the byte; it stays readable on the data register.
      toHost.pop_front();
      ++toHostByHandshake;
      presented = false;
      status |= kAck;
    }
  }

  void epp(uint8_t before, uint8_t after) {
    const auto isWrite = [](uint8_t c) { return (c & (kStrobe | kAutoFd)) == (kStrobe | kAutoFd); };
    const auto isRead = [](uint8_t c) { return (c & (kStrobe | kAutoFd)) == kAutoFd; };
    if (eppCycle == EppCycle::Write && !isWrite(after)) {
      // The byte is taken when the data strobe ends.
      if (!(after & kAutoFd)) {
        toPlayer(&dataFromHost, 1);
        ++fromHostByHandshake;
      }
      eppCycle = EppCycle::Idle;
      status |= kBusy;
    } else if (eppCycle == EppCycle::Read && !isRead(after)) {
      if (presented) {
        toHost.pop_front();
        ++toHostByHandshake;
        presented = false;
      }
      eppCycle = EppCycle::Idle;
      status |= kBusy;
    }
    if (eppCycle == EppCycle::Idle && isWrite(after) && !isWrite(before)) {
      eppCycle = EppCycle::Write;
      status &= static_cast<uint8_t>(~kBusy);
    } else if (eppCycle == EppCycle::Idle && isRead(after) && !isRead(before)) {
      eppCycle = EppCycle::Read;  // the byte goes out once there is one
    }
  }

  void controlChanged(uint8_t before, uint8_t after) {
    steps.clear();
    // A negotiation request: 1284Active asserted while HostBusy is set.
    if (fell(before, after, kSelectIn) && (after & kAutoFd)) {
      startNegotiation();
      return;
    }
    const bool negotiated =
        phase == Phase::EcpForward || phase == Phase::EcpReverse || phase == Phase::Epp;
    if (negotiated && rose(before, after, kSelectIn)) {
      startTermination(after);
      return;
    }
    switch (phase) {
      case Phase::Compatibility:
        break;
      case Phase::Negotiating:
        negotiating(before, after);
        break;
      case Phase::EcpForward:
        ecpForward(before, after);
        break;
      case Phase::EcpReverse:
        ecpReverse(before, after);
        break;
      case Phase::Epp:
        epp(before, after);
        break;
      case Phase::Terminating:
        terminating(after);
        break;
    }
  }

  // Moves reply bytes into a running DMA read.
  void dmaPull() {
    if (!dmaReading || dmaBuffer == nullptr) return;
    while (dmaMoved < dmaLength && !toHost.empty()) {
      dmaBuffer[dmaMoved++] = toHost.front();
      toHost.pop_front();
      ++toHostByDma;
    }
    const size_t got = player.send(dmaBuffer + dmaMoved, dmaLength - dmaMoved);
    dmaMoved += got;
    toHostByDma += got;
  }

  Ieee1284Peripheral& owner;
  Player& player;
  TimeSource now;

  Phase phase = Phase::Compatibility;
  uint8_t control = 0x0C;
  uint8_t status = kCompatibilityIdle;
  std::deque<uint8_t> steps;
  uint8_t ecr = 0x00;
  uint8_t dataFromHost = 0;
  uint8_t dataFromPeripheral = 0;
  bool driving = false;    // the peripheral drives the data lines
  bool presented = false;  // a reply byte is out and not yet acknowledged
  std::deque<uint8_t> toHost;

  uint8_t extensibility = 0;
  NegotiationStage negotiation = NegotiationStage::AwaitStrobe;
  TerminationStage termination = TerminationStage::AwaitHostBusyLow;
  EppCycle eppCycle = EppCycle::Idle;

  bool driverOpen = false;
  bool allocated = false;
  bool stalled = false;
  std::string lastPortName;

  uint8_t* dmaBuffer = nullptr;
  size_t dmaLength = 0;
  size_t dmaMoved = 0;
  bool dmaActive = false;
  bool dmaReading = false;

  int negotiations = 0;
  size_t fromHostByHandshake = 0, fromHostByFifo = 0, fromHostByDma = 0;
  size_t toHostByHandshake = 0, toHostByFifo = 0, toHostByDma = 0;
};

Ieee1284Peripheral::Ieee1284Peripheral(Player& player, TimeSource now)
    : impl_(std::make_unique<Impl>(*this, player, std::move(now))) {}

Ieee1284Peripheral::~Ieee1284Peripheral() = default;

bool Ieee1284Peripheral::openDriver() {
  if (noDriver) return false;
  impl_->driverOpen = true;
  return true;
}

bool Ieee1284Peripheral::allocate(bool ecpRequest, const std::string& portName, Resources& out) {
  // A player held by another process leaves the port to that process.
  if (!impl_->driverOpen || (ecpRequest && refuseEcpAllocation) ||
      !impl_->player.unavailable().empty())
    return false;
  impl_->lastPortName = portName;
  out = resources;
  impl_->allocated = true;
  return true;
}

void Ieee1284Peripheral::release() {
  if (impl_->allocated) impl_->player.linkReset();  // the host lets go of the port
  impl_->allocated = false;
  impl_->stalled = false;
}

void Ieee1284Peripheral::closeDriver() {
  impl_->allocated = false;
  impl_->driverOpen = false;
}

uint8_t Ieee1284Peripheral::status() {
  Impl& p = *impl_;
  if (p.dropped()) return kNoPeripheral;
  p.pump();
  if (!p.steps.empty()) {
    const uint8_t shown = p.steps.front();
    p.steps.pop_front();
    return shown;
  }
  return p.status;
}

uint8_t Ieee1284Peripheral::control() { return impl_->control; }

void Ieee1284Peripheral::setControl(uint8_t value) {
  Impl& p = *impl_;
  const uint8_t before = p.control;
  p.control = value;
  if (p.dropped()) return;
  p.controlChanged(before, value);
  p.pump();
}

uint8_t Ieee1284Peripheral::data() {
  Impl& p = *impl_;
  if (!p.dropped()) p.pump();
  return p.driving ? p.dataFromPeripheral : p.dataFromHost;
}

void Ieee1284Peripheral::setData(uint8_t value) {
  impl_->dataFromHost = value;
  if (!impl_->presented) impl_->driving = false;
}

uint8_t Ieee1284Peripheral::ecr() {
  Impl& p = *impl_;
  bool empty = true;
  if (!p.dropped() && p.phase == Phase::EcpReverse && p.ecpFifoMode())
    empty = !p.fill(p.wordSize());
  if (p.stalled) empty = false;  // the host's words stay in the FIFO
  return static_cast<uint8_t>((p.ecr & ~(kEcrEmpty | kEcrFull)) | (empty ? kEcrEmpty : 0));
}

void Ieee1284Peripheral::setEcr(uint8_t value) {
  Impl& p = *impl_;
  p.ecr = value;
  if (p.ecpFifoMode() && p.phase == Phase::EcpReverse && p.presented) {
    // The FIFO takes over: the byte on the lines goes back into the FIFO's stream.
    p.presented = false;
    p.driving = false;
    p.status |= kAck;
  }
}

void Ieee1284Peripheral::fifoWrite(const uint8_t* words, size_t count) {
  Impl& p = *impl_;
  if (words == nullptr || p.dropped() || p.phase != Phase::EcpForward || !p.ecpFifoMode()) return;
  // Words beyond the FIFO's depth overflow and are lost.
  const size_t bytes = std::min(count, p.fifoDepth()) * p.wordSize();
  p.toPlayer(words, bytes);
  p.fromHostByFifo += bytes;
}

void Ieee1284Peripheral::fifoRead(uint8_t* word) {
  Impl& p = *impl_;
  if (word == nullptr) return;
  const size_t size = p.wordSize();
  if (p.dropped() || p.phase != Phase::EcpReverse || !p.ecpFifoMode() || !p.fill(size)) {
    std::memset(word, 0, size);  // an empty FIFO reads as zeros
    return;
  }
  for (size_t i = 0; i < size; ++i) {
    word[i] = p.toHost.front();
    p.toHost.pop_front();
  }
  p.toHostByFifo += size;
}

bool Ieee1284Peripheral::dmaStartWrite(const uint8_t* data, size_t length) {
  Impl& p = *impl_;
  if (data == nullptr || p.dropped() || !p.dmaPresent() || p.dmaActive ||
      p.phase != Phase::EcpForward)
    return false;
  p.toPlayer(data, length);
  if (p.stalled) return false;
  p.fromHostByDma += length;
  p.dmaActive = true;
  p.dmaReading = false;
  p.dmaBuffer = nullptr;
  p.dmaLength = length;
  p.dmaMoved = length;
  return true;
}

bool Ieee1284Peripheral::dmaStartRead(uint8_t* buffer, size_t length) {
  Impl& p = *impl_;
  if (buffer == nullptr || p.dropped() || !p.dmaPresent() || p.dmaActive ||
      p.phase != Phase::EcpReverse)
    return false;
  p.dmaActive = true;
  p.dmaReading = true;
  p.dmaBuffer = buffer;
  p.dmaLength = length;
  p.dmaMoved = 0;
  p.dmaPull();
  return true;
}

bool Ieee1284Peripheral::dmaFinished(uint32_t& moved) {
  Impl& p = *impl_;
  if (!p.dmaActive || p.dropped()) {
    moved = static_cast<uint32_t>(p.dmaActive ? p.dmaMoved : 0);
    return false;
  }
  p.dmaPull();
  moved = static_cast<uint32_t>(p.dmaMoved);
  if (p.dmaMoved < p.dmaLength) return false;
  p.dmaActive = false;
  p.dmaBuffer = nullptr;
  return true;
}

void Ieee1284Peripheral::dmaStop(uint32_t& moved) {
  Impl& p = *impl_;
  if (p.dmaActive && !p.dropped()) p.dmaPull();
  moved = static_cast<uint32_t>(p.dmaMoved);  // what the last transfer moved
  p.dmaActive = false;
  p.dmaReading = false;
  p.dmaBuffer = nullptr;
}

Ieee1284Peripheral::Phase Ieee1284Peripheral::phase() const { return impl_->phase; }
int Ieee1284Peripheral::negotiations() const { return impl_->negotiations; }
size_t Ieee1284Peripheral::bytesByHandshake() const { return impl_->fromHostByHandshake; }
size_t Ieee1284Peripheral::bytesByFifo() const { return impl_->fromHostByFifo; }
size_t Ieee1284Peripheral::bytesByDma() const { return impl_->fromHostByDma; }
size_t Ieee1284Peripheral::bytesToHostByHandshake() const { return impl_->toHostByHandshake; }
size_t Ieee1284Peripheral::bytesToHostByFifo() const { return impl_->toHostByFifo; }
size_t Ieee1284Peripheral::bytesToHostByDma() const { return impl_->toHostByDma; }

const std::string& Ieee1284Peripheral::lastPortName() const { return impl_->lastPortName; }

}  // namespace plyrsim
