#pragma once
// A player on USB whose every answer comes from the fuzzer's input: the input is a series of
// answers, each a 16-bit little-endian length followed by that many bytes. When the input runs
// out the device is gone and every call fails.

#include <algorithm>
#include <cstring>
#include <memory>

#include "link/DeviceSeams.h"

namespace plyrfuzz {

class ScriptedAnswers {
 public:
  ScriptedAnswers(const uint8_t* data, size_t size) : data_(data), size_(size) {}
  // The next answer, cut to what fits into length; -1 when the input is used up.
  int next(uint8_t* buffer, size_t length) {
    if (size_ - position_ < 2) return -1;
    size_t n = data_[position_] | size_t{data_[position_ + 1]} << 8;
    position_ += 2;
    n = std::min({n, size_ - position_, length});
    std::memcpy(buffer, data_ + position_, n);
    position_ += n;
    return static_cast<int>(n);
  }
  bool exhausted() const { return size_ - position_ < 2; }

 private:
  const uint8_t* data_;
  size_t size_;
  size_t position_ = 0;
};

class ScriptedUsbDevice final : public plyrlink::UsbDevice {
 public:
  explicit ScriptedUsbDevice(ScriptedAnswers& answers) : answers_(answers) {}
  bool controlIn(uint8_t, uint16_t, uint16_t, uint8_t& status) override {
    status = 0x40;  // ready
    return !answers_.exhausted();
  }
  int bulkOut(int, const uint8_t*, size_t length) override {
    return answers_.exhausted() ? -1 : static_cast<int>(length);
  }
  int bulkIn(int, uint8_t* buffer, size_t length) override { return answers_.next(buffer, length); }
  int productId() override { return 0x5A04; }
  void clearHalt() override {}
  void close() override {}

 private:
  ScriptedAnswers& answers_;
};

class ScriptedProvider final : public plyrlink::DeviceProvider {
 public:
  explicit ScriptedProvider(ScriptedAnswers& answers) : answers_(answers) {}
  bool driverManaged() override { return true; }
  std::unique_ptr<plyrlink::ParallelDriver> parallelDriver(int) override { return nullptr; }
  std::unique_ptr<plyrlink::PortRegisters> portRegisters(int) override { return nullptr; }
  std::unique_ptr<plyrlink::UsbDevice> openUsb(bool& found) override {
    found = true;
    return std::make_unique<ScriptedUsbDevice>(answers_);
  }

 private:
  ScriptedAnswers& answers_;
};

}  // namespace plyrfuzz
