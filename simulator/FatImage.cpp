#include "FatImage.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <vector>

namespace plyrsim {
namespace {

bool inRange(uint64_t offset, size_t length, uint64_t size) {
  return offset <= size && length <= size - offset;
}

// Memory in chunks that exist only once written: a 128 MiB volume with a few files costs little.
class MemoryImage final : public FatImage {
 public:
  explicit MemoryImage(uint64_t bytes) { reset(bytes); }

  uint64_t size() const override { return size_; }

  bool read(uint64_t offset, uint8_t* buffer, size_t length) const override {
    if (!inRange(offset, length, size_)) return false;
    while (length > 0) {
      const size_t index = offset / kChunk;
      const size_t within = offset % kChunk;
      const size_t piece = std::min(length, kChunk - within);
      if (chunks_[index]) {
        std::memcpy(buffer, chunks_[index].get() + within, piece);
      } else {
        std::memset(buffer, 0, piece);
      }
      buffer += piece;
      offset += piece;
      length -= piece;
    }
    return true;
  }

  bool write(uint64_t offset, const uint8_t* data, size_t length) override {
    if (!inRange(offset, length, size_)) return false;
    while (length > 0) {
      const size_t index = offset / kChunk;
      const size_t within = offset % kChunk;
      const size_t piece = std::min(length, kChunk - within);
      if (!chunks_[index]) chunks_[index] = std::make_unique<uint8_t[]>(kChunk);  // zeroed
      std::memcpy(chunks_[index].get() + within, data, piece);
      data += piece;
      offset += piece;
      length -= piece;
    }
    return true;
  }

  bool reset(uint64_t bytes) override {
    chunks_.clear();
    chunks_.resize((bytes + kChunk - 1) / kChunk);
    size_ = bytes;
    return true;
  }

 private:
  static constexpr size_t kChunk = 64 * 1024;
  uint64_t size_ = 0;
  std::vector<std::unique_ptr<uint8_t[]>> chunks_;
};

// Every write goes straight to the file, so other programs see the volume as it is now.
class FileImage final : public FatImage {
 public:
  FileImage(int fd, uint64_t size) : fd_(fd), size_(size) {}
  ~FileImage() override { ::close(fd_); }

  uint64_t size() const override { return size_; }

  bool read(uint64_t offset, uint8_t* buffer, size_t length) const override {
    if (!inRange(offset, length, size_)) return false;
    while (length > 0) {
      const ssize_t got = ::pread(fd_, buffer, length, static_cast<off_t>(offset));
      if (got < 0 && errno == EINTR) continue;
      if (got < 0) return false;
      if (got == 0) {  // the file was shortened behind our back: the rest reads as zeros
        std::memset(buffer, 0, length);
        return true;
      }
      buffer += got;
      offset += static_cast<uint64_t>(got);
      length -= static_cast<size_t>(got);
    }
    return true;
  }

  bool write(uint64_t offset, const uint8_t* data, size_t length) override {
    if (!inRange(offset, length, size_)) return false;
    while (length > 0) {
      const ssize_t put = ::pwrite(fd_, data, length, static_cast<off_t>(offset));
      if (put < 0 && errno == EINTR) continue;
      if (put <= 0) return false;
      data += put;
      offset += static_cast<uint64_t>(put);
      length -= static_cast<size_t>(put);
    }
    return true;
  }

  bool reset(uint64_t bytes) override {
    // Truncating to zero first drops the old contents; the file stays sparse.
    if (::ftruncate(fd_, 0) != 0 || ::ftruncate(fd_, static_cast<off_t>(bytes)) != 0) return false;
    size_ = bytes;
    return true;
  }

 private:
  int fd_;
  uint64_t size_;
};

}  // namespace

std::unique_ptr<FatImage> makeMemoryImage(uint64_t bytes) {
  return std::make_unique<MemoryImage>(bytes);
}

std::unique_ptr<FatImage> openFileImage(const std::string& path, bool& created,
                                        std::string& error) {
  created = false;
  int fd = ::open(path.c_str(), O_RDWR | O_CLOEXEC);
  if (fd < 0 && errno == ENOENT) {
    fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    created = fd >= 0;
  }
  if (fd < 0) {
    error = "cannot open the image file " + path + ": " + std::strerror(errno);
    return nullptr;
  }
  struct stat info {};
  if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
    error = "the image " + path + " is not a regular file";
    ::close(fd);
    return nullptr;
  }
  return std::make_unique<FileImage>(fd, static_cast<uint64_t>(info.st_size));
}

}  // namespace plyrsim
