/*
 * Owns one file descriptor, with -1 meaning none, and wraps the system calls so that partial
 * transfers and EINTR stay inside the loops. Both write loops report each transfer to
 * startWriteback(), which counts bytes in notWrittenBack_ and from time to time asks the kernel to
 * start storing them; sync() waits for the data and resets the count. Ownership leaves through
 * release(), which close() and the moves use.
 */
#include "FileHandle.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace plyrlink {

FileHandle::~FileHandle() { close(); }

FileHandle& FileHandle::operator=(FileHandle&& other) noexcept {
  if (this != &other) {
    close();
    fd_ = other.release();
  }
  return *this;
}

int FileHandle::release() {
  const int fd = fd_;
  fd_ = -1;
  return fd;
}

FileHandle FileHandle::openForReading(const std::string& path) {
  return FileHandle(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
}

FileHandle FileHandle::openFolder(const std::string& path) {
  return FileHandle(::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
}

// Compares the device and inode behind the /proc path with those of the descriptor, so a missing
// or different entry gives an empty string, not a path to something else.
std::string FileHandle::pathThroughDescriptor() const {
  if (fd_ < 0) return {};
  const std::string path = "/proc/self/fd/" + std::to_string(fd_);
  struct stat viaPath {};
  struct stat own {};
  if (::stat(path.c_str(), &viaPath) != 0 || ::fstat(fd_, &own) != 0) return {};
  return viaPath.st_dev == own.st_dev && viaPath.st_ino == own.st_ino ? path : std::string();
}

ssize_t FileHandle::read(uint8_t* buffer, size_t length) {
  size_t got = 0;
  while (got < length) {
    const ssize_t n = ::read(fd_, buffer + got, length - got);
    if (n < 0 && errno == EINTR) continue;
    // An error discards the count, even when earlier passes already filled part of the buffer.
    if (n < 0) return -1;
    if (n == 0) break;
    got += static_cast<size_t>(n);
  }
  return static_cast<ssize_t>(got);
}

namespace {
// 4 << 20 is 4194304 bytes, so with writes of 1 MiB every fourth one triggers the request.
constexpr size_t kWritebackBytes = size_t{4} << 20;
}  // namespace

void FileHandle::startWriteback(size_t written) {
  notWrittenBack_ += written;
  if (notWrittenBack_ < kWritebackBytes) return;
  notWrittenBack_ = 0;
  // Only a hint: it waits for nothing but room in the disk's queue, and pipes and file systems
  // without it ignore it.
  ::sync_file_range(fd_, 0, 0, SYNC_FILE_RANGE_WRITE);
}

bool FileHandle::writeAll(const uint8_t* data, size_t length) {
  while (length > 0) {
    const ssize_t n = ::write(fd_, data, length);
    if (n < 0 && errno == EINTR) continue;
    // Zero counts as failure, since repeating a write that makes no progress could loop for ever.
    if (n <= 0) return false;
    data += n;
    length -= static_cast<size_t>(n);
    startWriteback(static_cast<size_t>(n));
  }
  return true;
}

// pwrite takes its own offset, so the file position that read(), writeAll() and seekTo() share
// does not move.
bool FileHandle::writeAllAt(const uint8_t* data, size_t length, off_t offset) {
  while (length > 0) {
    const ssize_t n = ::pwrite(fd_, data, length, offset);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    data += n;
    offset += n;
    length -= static_cast<size_t>(n);
    startWriteback(static_cast<size_t>(n));
  }
  return true;
}

bool FileHandle::seekTo(int64_t offset) {
  return ::lseek(fd_, static_cast<off_t>(offset), SEEK_SET) == static_cast<off_t>(offset);
}

int64_t FileHandle::size() const {
  struct stat st {};
  if (fd_ < 0 || ::fstat(fd_, &st) != 0) return -1;
  return static_cast<int64_t>(st.st_size);
}

bool FileHandle::sync() {
  if (fd_ < 0) return false;
  notWrittenBack_ = 0;
  // Files that cannot be synchronised (some virtual file systems) keep what was written.
  return ::fdatasync(fd_) == 0 || errno == EINVAL || errno == ENOSYS;
}

bool FileHandle::close() {
  if (fd_ < 0) return true;
  // Linux releases the descriptor even when close reports an error, so it is never retried.
  return ::close(release()) == 0;
}

}  // namespace plyrlink
