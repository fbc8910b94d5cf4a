/*
 * Takes a non-blocking write lock on a device node, on the caller's descriptor or on one opened
 * here, and names a busy port on stderr.
 */
#include "link/backends/DeviceNodeLock.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

namespace plyrlink {

bool lockDeviceNode(int fd) {
  struct flock whole {};
  // Start and length stay zero, so the lock covers the whole node.
  whole.l_type = F_WRLCK;
  whole.l_whence = SEEK_SET;
  if (::fcntl(fd, F_OFD_SETLK, &whole) == 0) return true;
  // Only these two errors mean a conflicting lock.
  return errno != EAGAIN && errno != EACCES;
}

DeviceNodeLock::~DeviceNodeLock() { release(); }

bool DeviceNodeLock::acquire(const std::string& path) {
  if (fd_ >= 0) return true;
  const int fd = ::open(path.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return true;
  if (!lockDeviceNode(fd)) {
    ::close(fd);
    return false;
  }
  fd_ = fd;
  return true;
}

void DeviceNodeLock::release() {
  if (fd_ < 0) return;
  ::close(fd_);
  fd_ = -1;
}

void reportPortInUse(const std::string& path, std::string* lastReported) {
  if (lastReported != nullptr && *lastReported == path) return;
  std::fprintf(stderr, "plyrlink: the player on %s is in use by another program\n", path.c_str());
  if (lastReported != nullptr) *lastReported = path;
}

}  // namespace plyrlink
