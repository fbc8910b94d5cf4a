#include "NamedLock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <thread>

#include "RuntimeFolder.h"

namespace explorer {
namespace {
// flock has no timed wait: the lock is tried again at this interval.
constexpr auto kRetryInterval = std::chrono::milliseconds(10);
}  // namespace

NamedLock::NamedLock(const std::string& name) {
  const std::string folder = runtimeFolder();
  if (folder.empty()) return;
  // Close-on-exec: a program the explorer starts (a browser) must not inherit the lock.
  fd_ = ::open((folder + "/" + name).c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
}

NamedLock::~NamedLock() { close(); }

bool NamedLock::acquire(int timeoutMs) {
  if (fd_ < 0) return false;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  for (;;) {
    if (::flock(fd_, LOCK_EX | LOCK_NB) == 0) return true;
    if (errno != EWOULDBLOCK && errno != EINTR) return false;
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(kRetryInterval);
  }
}

void NamedLock::close() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
}

}  // namespace explorer
