#pragma once
// The driver-managed parallel port on Linux: ppdev (/dev/parportN) with the kernel's IEEE 1284
// modes. The kernel negotiates, turns the port around and runs the handshakes itself.

#include <cstdint>
#include <string>

#include "link/DeviceSeams.h"
#include "platform/Clock.h"

namespace plyrlink {

class PpdevDriver final : public ParallelDriver {
 public:
  // busyReported: where the provider remembers the port it last called busy.
  explicit PpdevDriver(std::string devicePath, std::string* busyReported = nullptr);
  ~PpdevDriver() override;
  PpdevDriver(const PpdevDriver&) = delete;
  PpdevDriver& operator=(const PpdevDriver&) = delete;

  bool open(int portMode, bool f2rOld) override;
  bool usable() override;
  void release() override;
  void close() override;
  bool write(const uint8_t* data, size_t length, size_t& written) override;
  bool read(uint8_t* buffer, size_t length, size_t& got) override;
  bool toForward() override;
  void setTimeout(uint32_t ms) override;
  void setDelayedByte(bool on) override;
  void setPortModel(bool on) override;

  const std::string& devicePath() const { return path_; }
  // Settings ppdev has no use for, kept as given.
  bool f2rOld() const { return f2rOld_; }
  bool delayedByte() const { return delayedByte_; }
  bool portModel() const { return portModel_; }

 private:
  bool programTimeout();

  std::string path_;
  std::string* busyReported_;
  RealClock clock_;
  int fd_ = -1;
  bool claimed_ = false;
  int mode_ = 0;  // the kernel's IEEE 1284 mode in use
  uint32_t timeoutMs_ = 3000;
  bool f2rOld_ = false;
  bool delayedByte_ = false;
  bool portModel_ = false;
};

}  // namespace plyrlink
