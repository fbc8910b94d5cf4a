#include "link/backends/Ieee1284Registers.h"

#include <ieee1284.h>

#include <cstring>
#include <utility>

namespace plyrlink {

namespace {

constexpr uint8_t kControlLines = 0x0F;      // strobe, auto feed, init, select in
constexpr uint8_t kControlDirection = 0x20;  // set: data lines are inputs
constexpr uint8_t kControlIrq = 0x10;
// What the ECR of a port without FIFO would say: bidirectional mode, FIFO empty.
constexpr uint8_t kFixedEcr = 0x20 | 0x01;

}  // namespace

// libieee1284 speaks line levels: the busy line is not inverted as it is in the status register,
// and strobe, auto feed and select in are not inverted as they are in the control register.
uint8_t rawStatusFromLines(int lines) {
  return static_cast<uint8_t>((lines ^ S1284_INVERTED) & 0xF8);
}

uint8_t controlLinesFromRaw(uint8_t raw) {
  return static_cast<uint8_t>((raw ^ C1284_INVERTED) & kControlLines);
}

uint8_t rawControlFromLines(int lines) {
  return static_cast<uint8_t>((lines ^ C1284_INVERTED) & kControlLines);
}

Ieee1284Registers::Ieee1284Registers(std::string portName, int lptNumber, std::string* busyReported)
    : name_(std::move(portName)), lptNumber_(lptNumber), busyReported_(busyReported) {}

Ieee1284Registers::~Ieee1284Registers() { closeDriver(); }

bool Ieee1284Registers::openDriver() {
  if (opened_) {
    return true;
  }
  list_ = new parport_list{};
  if (ieee1284_find_ports(list_, 0) != E1284_OK) {
    delete list_;
    list_ = nullptr;
    return false;
  }
  for (int i = 0; i < list_->portc; ++i) {
    parport* candidate = list_->portv[i];
    if (candidate != nullptr && candidate->name != nullptr && name_ == candidate->name) {
      port_ = candidate;
      break;
    }
  }
  if (port_ == nullptr && lptNumber_ >= 1 && lptNumber_ <= list_->portc) {
    port_ = list_->portv[lptNumber_ - 1];
  }
  const bool busy =
      port_ != nullptr && port_->filename != nullptr && !lock_.acquire(port_->filename);
  if (busy) reportPortInUse(port_->filename, busyReported_);
  int capabilities = 0;
  if (port_ == nullptr || busy || ieee1284_open(port_, F1284_EXCL, &capabilities) != E1284_OK) {
    lock_.release();
    port_ = nullptr;
    ieee1284_free_ports(list_);
    delete list_;
    list_ = nullptr;
    return false;
  }
  opened_ = true;
  return true;
}

bool Ieee1284Registers::allocate(bool /*ecpRequest*/, const std::string& /*portName*/,
                                 PortResources& out) {
  // The port was chosen when the driver was opened; without ECR access an ECP request cannot
  // change anything.
  if (!opened_) {
    return false;
  }
  if (!claimed_) {
    if (ieee1284_claim(port_) != E1284_OK) {
      return false;
    }
    claimed_ = true;
  }
  out = PortResources{};
  out.base = static_cast<uint32_t>(port_->base_addr);
  out.fifo = false;
  out.dmaChannel = 0;
  out.fifoDepth = 0;
  out.wordSize = 1;
  out.dmaThreshold = 0;
  return true;
}

void Ieee1284Registers::release() {
  if (claimed_) {
    ieee1284_release(port_);
    claimed_ = false;
  }
}

void Ieee1284Registers::closeDriver() {
  release();
  if (opened_) {
    ieee1284_close(port_);
    opened_ = false;
  }
  lock_.release();
  port_ = nullptr;
  if (list_ != nullptr) {
    ieee1284_free_ports(list_);
    delete list_;
    list_ = nullptr;
  }
  controlHigh_ = 0;
  lastControlLow_ = 0;
}

uint8_t Ieee1284Registers::status() {
  if (!claimed_) {
    return 0;
  }
  const int lines = ieee1284_read_status(port_);
  return lines < 0 ? 0 : rawStatusFromLines(lines);
}

uint8_t Ieee1284Registers::control() {
  if (!claimed_) {
    return 0;
  }
  // Reading the control lines back is not possible on every port; then the value last written
  // stands for them.
  const int lines = ieee1284_read_control(port_);
  const uint8_t low = lines < 0 ? lastControlLow_ : rawControlFromLines(lines);
  return static_cast<uint8_t>(low | controlHigh_);
}

void Ieee1284Registers::setControl(uint8_t value) {
  if (!claimed_) {
    return;
  }
  const uint8_t high = value & (kControlDirection | kControlIrq);
  if ((high ^ controlHigh_) & kControlDirection) {
    ieee1284_data_dir(port_, (value & kControlDirection) ? 1 : 0);
  }
  controlHigh_ = high;
  lastControlLow_ = value & kControlLines;
  ieee1284_write_control(port_, controlLinesFromRaw(value));
}

uint8_t Ieee1284Registers::data() {
  if (!claimed_) {
    return 0;
  }
  const int value = ieee1284_read_data(port_);
  return value < 0 ? 0 : static_cast<uint8_t>(value);
}

void Ieee1284Registers::setData(uint8_t value) {
  if (claimed_) {
    ieee1284_write_data(port_, value);
  }
}

uint8_t Ieee1284Registers::ecr() { return kFixedEcr; }

// No ECR behind libieee1284: the port stays in its bidirectional mode.
void Ieee1284Registers::setEcr(uint8_t /*value*/) {}

// Never called for a port that reports no FIFO; nothing is moved.
void Ieee1284Registers::fifoWrite(const uint8_t* /*words*/, size_t /*count*/) {}

void Ieee1284Registers::fifoRead(uint8_t* word) {
  if (word != nullptr) {
    *word = 0;
  }
}

bool Ieee1284Registers::dmaStartWrite(const uint8_t* /*data*/, size_t /*length*/) { return false; }

bool Ieee1284Registers::dmaStartRead(uint8_t* /*buffer*/, size_t /*length*/) { return false; }

bool Ieee1284Registers::dmaFinished(uint32_t& moved) {
  moved = 0;
  return false;
}

void Ieee1284Registers::dmaStop(uint32_t& moved) { moved = 0; }

}  // namespace plyrlink
