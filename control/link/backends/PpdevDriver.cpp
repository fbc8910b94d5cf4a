#include "link/backends/PpdevDriver.h"

#include <fcntl.h>
#include <linux/parport.h>
#include <linux/ppdev.h>
#include <sys/ioctl.h>
#include <sys/time.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

#include "link/backends/DeviceNodeLock.h"

namespace plyrlink {

namespace {

// A transfer time-out of 0 would make every kernel handshake fail at once.
constexpr uint32_t kMinimumTimeoutMs = 30;

int kernelMode(int portMode) {
  switch (portMode) {
    case 3:
      return IEEE1284_MODE_ECP;
    case 2:
      return IEEE1284_MODE_EPP;
    default:
      return IEEE1284_MODE_BYTE;
  }
}

bool wouldBlock(int error) { return error == EAGAIN || error == EWOULDBLOCK || error == EINTR; }

}  // namespace

PpdevDriver::PpdevDriver(std::string devicePath, std::string* busyReported)
    : path_(std::move(devicePath)), busyReported_(busyReported) {}

PpdevDriver::~PpdevDriver() { close(); }

bool PpdevDriver::open(int portMode, bool f2rOld) {
  if (fd_ >= 0) {
    return true;
  }
  // The kernel turns the port around itself; the forward-to-reverse value is kept only so that
  // the setting is not lost.
  f2rOld_ = f2rOld;
  // Non-blocking: a blocking ppdev read waits for data without end; our own deadline bounds it.
  fd_ = ::open(path_.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
  if (fd_ < 0) {
    return false;
  }
  if (!lockDeviceNode(fd_)) {
    reportPortInUse(path_, busyReported_);
    close();
    return false;
  }
  if (::ioctl(fd_, PPCLAIM) != 0) {
    close();
    return false;
  }
  claimed_ = true;
  int mode = kernelMode(portMode);
  if (::ioctl(fd_, PPNEGOT, &mode) != 0 || ::ioctl(fd_, PPSETMODE, &mode) != 0) {
    close();
    return false;
  }
  mode_ = mode;
  programTimeout();
  return true;
}

bool PpdevDriver::usable() { return fd_ >= 0 && claimed_; }

void PpdevDriver::release() {
  if (fd_ < 0 || !claimed_) {
    return;
  }
  // Back to compatibility mode before the port is given up, so the next owner finds it idle.
  int compat = IEEE1284_MODE_COMPAT;
  ::ioctl(fd_, PPNEGOT, &compat);
  ::ioctl(fd_, PPRELEASE);
  claimed_ = false;
}

void PpdevDriver::close() {
  if (fd_ < 0) {
    return;
  }
  release();
  ::close(fd_);
  fd_ = -1;
  mode_ = 0;
}

bool PpdevDriver::write(const uint8_t* data, size_t length, size_t& written) {
  written = 0;
  if (!usable()) {
    return false;
  }
  const uint32_t start = clock_.nowMs();
  while (written < length) {
    const ssize_t n = ::write(fd_, data + written, length - written);
    if (n > 0) {
      written += static_cast<size_t>(n);
      continue;
    }
    if (n < 0 && !wouldBlock(errno)) {
      return written > 0;
    }
    if (clock_.nowMs() - start >= timeoutMs_) {
      break;
    }
    clock_.sleepMs(1);
  }
  return true;
}

bool PpdevDriver::read(uint8_t* buffer, size_t length, size_t& got) {
  got = 0;
  if (!usable()) {
    return false;
  }
  const uint32_t start = clock_.nowMs();
  while (got < length) {
    const ssize_t n = ::read(fd_, buffer + got, length - got);
    if (n > 0) {
      got += static_cast<size_t>(n);
      continue;
    }
    if (n < 0 && !wouldBlock(errno)) {
      return got > 0;
    }
    if (clock_.nowMs() - start >= timeoutMs_) {
      break;
    }
    clock_.sleepMs(1);
  }
  return true;
}

bool PpdevDriver::toForward() {
  if (!usable()) {
    return false;
  }
  // Data lines driven by the host. In ECP mode the kernel also runs the reverse-to-forward
  // handshake before its next write.
  int forward = 0;
  if (::ioctl(fd_, PPDATADIR, &forward) == 0) {
    return true;
  }
  int mode = mode_;
  return ::ioctl(fd_, PPSETMODE, &mode) == 0;
}

void PpdevDriver::setTimeout(uint32_t ms) {
  timeoutMs_ = ms == 0 ? kMinimumTimeoutMs : ms;
  programTimeout();
}

bool PpdevDriver::programTimeout() {
  if (fd_ < 0) {
    return false;
  }
  timeval tv{};
  tv.tv_sec = static_cast<time_t>(timeoutMs_ / 1000);
  tv.tv_usec = static_cast<suseconds_t>((timeoutMs_ % 1000) * 1000);
  return ::ioctl(fd_, PPSETTIME, &tv) == 0;
}

// ppdev has no delayed-byte switch: the kernel's ECP code decides per transfer. Remembered only.
void PpdevDriver::setDelayedByte(bool on) { delayedByte_ = on; }

// ppdev has no player-model switch either. Remembered only.
void PpdevDriver::setPortModel(bool on) { portModel_ = on; }

}  // namespace plyrlink
