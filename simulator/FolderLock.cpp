#include "FolderLock.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <string>
#include <thread>

namespace plyrsim {
namespace {

constexpr const char* kLockFile = "/player.lock";
// The holder writes its pid right after it took the lock; a reader that comes in between waits
// this long for it. Until then the file may still name an earlier holder, which has ended.
constexpr int kPidWaits = 500;
constexpr auto kPidWait = std::chrono::milliseconds(1);

bool running(const std::string& pid) {
  if (pid.empty() || pid.size() > 9 || pid.find_first_not_of("0123456789") != std::string::npos)
    return false;
  return ::kill(static_cast<pid_t>(std::stol(pid)), 0) == 0 || errno == EPERM;
}

std::string holderPid(int fd) {
  for (int wait = 0; wait < kPidWaits; ++wait) {
    char text[24] = {};
    const ssize_t got = ::pread(fd, text, sizeof text - 1, 0);
    if (got > 0 && text[got - 1] == '\n') {
      std::string pid(text, static_cast<size_t>(got - 1));
      if (running(pid)) return pid;
    }
    std::this_thread::sleep_for(kPidWait);
  }
  return {};
}

}  // namespace

std::unique_ptr<FolderLock> FolderLock::take(const std::string& directory, std::string& error) {
  const std::string path = directory + kLockFile;
  const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
  if (fd < 0) {
    error = "cannot use the player's folder " + directory + ": " + std::strerror(errno);
    return nullptr;
  }
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    const int reason = errno;
    if (reason == EWOULDBLOCK) {
      const std::string pid = holderPid(fd);
      error = "the player is in use by another program" + (pid.empty() ? "" : " (pid " + pid + ")");
    } else {
      error = "cannot lock the player's folder " + directory + ": " + std::strerror(reason);
    }
    ::close(fd);
    return nullptr;
  }
  // The pid with its line end, so that a reader knows it is whole.
  const std::string pid = std::to_string(::getpid()) + "\n";
  if (::ftruncate(fd, 0) != 0 || ::pwrite(fd, pid.data(), pid.size(), 0) < 0) {
    error = "cannot write the player's lock file " + path + ": " + std::strerror(errno);
    ::close(fd);
    return nullptr;
  }
  return std::unique_ptr<FolderLock>(new FolderLock(fd));
}

FolderLock::~FolderLock() { ::close(fd_); }

}  // namespace plyrsim
