#pragma once
// Sits between the engine and the simulated devices and keeps every byte the host writes, in
// order, so a test can look at the data phase as it went over the wire.

#include <algorithm>
#include <cstdint>
#include <memory>
#include <vector>

#include "link/DeviceSeams.h"

namespace plyrtest {

class WireRecorder final : public plyrlink::DeviceProvider {
 public:
  explicit WireRecorder(plyrlink::DeviceProvider& inner) : inner_(inner) {}

  // Everything written to the player (parallel driver writes and USB bulk-out transfers).
  const std::vector<uint8_t>& written() const { return written_; }

  // The bytes written between the end of frame and the start of next (or the end of the record
  // when next is empty or not found).
  std::vector<uint8_t> between(const std::vector<uint8_t>& frame,
                               const std::vector<uint8_t>& next) const {
    auto from = std::search(written_.begin(), written_.end(), frame.begin(), frame.end());
    if (from == written_.end()) return {};
    from += static_cast<std::ptrdiff_t>(frame.size());
    auto to =
        next.empty() ? written_.end() : std::search(from, written_.end(), next.begin(), next.end());
    return {from, to};
  }

  bool driverManaged() override { return inner_.driverManaged(); }
  std::unique_ptr<plyrlink::ParallelDriver> parallelDriver(int lptNumber) override {
    auto driver = inner_.parallelDriver(lptNumber);
    return driver ? std::make_unique<Parallel>(std::move(driver), written_) : nullptr;
  }
  std::unique_ptr<plyrlink::PortRegisters> portRegisters(int lptNumber) override {
    return inner_.portRegisters(lptNumber);
  }
  std::unique_ptr<plyrlink::UsbDevice> openUsb(bool& found) override {
    auto device = inner_.openUsb(found);
    return device ? std::make_unique<Usb>(std::move(device), written_) : nullptr;
  }

 private:
  class Parallel final : public plyrlink::ParallelDriver {
   public:
    Parallel(std::unique_ptr<plyrlink::ParallelDriver> inner, std::vector<uint8_t>& out)
        : inner_(std::move(inner)), out_(out) {}
    bool open(int portMode, bool f2rOld) override { return inner_->open(portMode, f2rOld); }
    bool usable() override { return inner_->usable(); }
    void release() override { inner_->release(); }
    void close() override { inner_->close(); }
    bool write(const uint8_t* data, size_t length, size_t& written) override {
      const bool ok = inner_->write(data, length, written);
      out_.insert(out_.end(), data, data + written);
      return ok;
    }
    bool read(uint8_t* buffer, size_t length, size_t& got) override {
      return inner_->read(buffer, length, got);
    }
    bool toForward() override { return inner_->toForward(); }
    void setTimeout(uint32_t ms) override { inner_->setTimeout(ms); }
    void setDelayedByte(bool on) override { inner_->setDelayedByte(on); }
    void setPortModel(bool on) override { inner_->setPortModel(on); }

   private:
    std::unique_ptr<plyrlink::ParallelDriver> inner_;
    std::vector<uint8_t>& out_;
  };

  class Usb final : public plyrlink::UsbDevice {
   public:
    Usb(std::unique_ptr<plyrlink::UsbDevice> inner, std::vector<uint8_t>& out)
        : inner_(std::move(inner)), out_(out) {}
    bool controlIn(uint8_t request, uint16_t value, uint16_t index, uint8_t& status) override {
      return inner_->controlIn(request, value, index, status);
    }
    int bulkOut(int pipe, const uint8_t* data, size_t length) override {
      const int moved = inner_->bulkOut(pipe, data, length);
      if (moved > 0) out_.insert(out_.end(), data, data + moved);
      return moved;
    }
    int bulkIn(int pipe, uint8_t* buffer, size_t length) override {
      return inner_->bulkIn(pipe, buffer, length);
    }
    int productId() override { return inner_->productId(); }
    void clearHalt() override { inner_->clearHalt(); }
    void close() override { inner_->close(); }

   private:
    std::unique_ptr<plyrlink::UsbDevice> inner_;
    std::vector<uint8_t>& out_;
  };

  plyrlink::DeviceProvider& inner_;
  std::vector<uint8_t> written_;
};

}  // namespace plyrtest
