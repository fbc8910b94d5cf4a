#include "FatImage.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <utility>
#include <vector>

namespace plyrsim {
namespace {

bool inRange(uint64_t offset, size_t length, uint64_t size) {
  return offset <= size && length <= size - offset;
}

bool allZero(const uint8_t* bytes, size_t length) {
  return length == 0 || (bytes[0] == 0 && std::memcmp(bytes, bytes + 1, length - 1) == 0);
}

// Memory in chunks that exist only once written: a 128 MiB volume with a few files costs little.
class MemoryImage final : public FatImage {
 public:
  static constexpr size_t kChunk = 64 * 1024;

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

  bool commit() override { return true; }

  // The chunk at index, null when it was never written.
  const uint8_t* chunk(size_t index) const { return chunks_[index].get(); }
  size_t chunkCount() const { return chunks_.size(); }
  // Bytes of the chunk at index that lie inside the image.
  size_t chunkLength(size_t index) const {
    return static_cast<size_t>(std::min<uint64_t>(kChunk, size_ - uint64_t{index} * kChunk));
  }

 private:
  uint64_t size_ = 0;
  std::vector<std::unique_ptr<uint8_t[]>> chunks_;
};

class Descriptor {
 public:
  explicit Descriptor(int fd) : fd_(fd) {}
  ~Descriptor() {
    if (fd_ >= 0) ::close(fd_);
  }
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  int get() const { return fd_; }
  // Closes now, reporting what close reports (a late write error shows here).
  bool close() { return ::close(std::exchange(fd_, -1)) == 0; }

 private:
  int fd_;
};

bool readFully(int fd, uint8_t* buffer, size_t length, uint64_t offset) {
  while (length > 0) {
    const ssize_t got = ::pread(fd, buffer, length, static_cast<off_t>(offset));
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return false;
    if (got == 0) {  // a file shorter than it said: the rest reads as zeros
      std::memset(buffer, 0, length);
      return true;
    }
    buffer += got;
    offset += static_cast<uint64_t>(got);
    length -= static_cast<size_t>(got);
  }
  return true;
}

bool writeFully(int fd, const uint8_t* data, size_t length, uint64_t offset) {
  while (length > 0) {
    const ssize_t put = ::pwrite(fd, data, length, static_cast<off_t>(offset));
    if (put < 0 && errno == EINTR) continue;
    if (put <= 0) return false;
    data += put;
    offset += static_cast<uint64_t>(put);
    length -= static_cast<size_t>(put);
  }
  return true;
}

// Reads the image file into memory: holes and chunks of zeros take no memory. A missing file
// gives an empty image.
std::unique_ptr<MemoryImage> loadImage(const std::string& path, bool& missing, std::string& error) {
  missing = false;
  Descriptor fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (fd.get() < 0 && errno == ENOENT) {
    missing = true;
    return std::make_unique<MemoryImage>(0);
  }
  struct stat info {};
  if (fd.get() < 0 || ::fstat(fd.get(), &info) != 0) {
    error = "cannot open the image file " + path + ": " + std::strerror(errno);
    return nullptr;
  }
  if (!S_ISREG(info.st_mode)) {
    error = "the image " + path + " is not a regular file";
    return nullptr;
  }
  const auto size = static_cast<uint64_t>(info.st_size);
  auto image = std::make_unique<MemoryImage>(size);
  std::vector<uint8_t> buffer(MemoryImage::kChunk);
  for (size_t index = 0; index < image->chunkCount(); ++index) {
    const uint64_t offset = uint64_t{index} * MemoryImage::kChunk;
    const size_t length = image->chunkLength(index);
    const off_t data = ::lseek(fd.get(), static_cast<off_t>(offset), SEEK_DATA);
    if (data < 0 && errno == ENXIO) break;  // only a hole is left
    if (data >= 0 && static_cast<uint64_t>(data) >= offset + length) continue;  // a hole
    if (!readFully(fd.get(), buffer.data(), length, offset)) {
      error = "cannot read the image file " + path + ": " + std::strerror(errno);
      return nullptr;
    }
    if (!allZero(buffer.data(), length)) image->write(offset, buffer.data(), length);
  }
  return image;
}

// The image file's volume in memory; commit() writes it all to a temporary file beside it and
// renames that over the image. The player's folder lock keeps other players away, so the
// temporary name needs no uniqueness of its own.
class FileImage final : public FatImage {
 public:
  FileImage(std::string path, std::unique_ptr<MemoryImage> content)
      : path_(std::move(path)), content_(std::move(content)) {}

  uint64_t size() const override { return content_->size(); }

  bool read(uint64_t offset, uint8_t* buffer, size_t length) const override {
    return content_->read(offset, buffer, length);
  }

  bool write(uint64_t offset, const uint8_t* data, size_t length) override {
    changed_ = true;
    return content_->write(offset, data, length);
  }

  bool reset(uint64_t bytes) override {
    changed_ = true;
    return content_->reset(bytes);
  }

  bool commit() override {
    if (!changed_) return true;
    if (replaceFile()) {
      changed_ = false;
      return true;
    }
    // The old file is untouched: go back to it.
    bool missing = false;
    std::string ignored;
    auto previous = loadImage(path_, missing, ignored);
    content_ = previous ? std::move(previous) : std::make_unique<MemoryImage>(0);
    changed_ = false;
    return false;
  }

 private:
  bool replaceFile() {
    const std::string temporary = path_ + ".new";
    // The new file is on disk before its name is: a power loss shows one image or the other.
    // The folder is not synced: until it is, the previous image may be what comes back.
    if (!writeTemporary(temporary) || ::rename(temporary.c_str(), path_.c_str()) != 0) {
      ::unlink(temporary.c_str());
      return false;
    }
    return true;
  }

  // Chunks of zeros stay holes, so the file is as sparse as the volume is empty.
  bool writeTemporary(const std::string& temporary) const {
    Descriptor fd(::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644));
    if (fd.get() < 0 || ::ftruncate(fd.get(), static_cast<off_t>(content_->size())) != 0)
      return false;
    for (size_t index = 0; index < content_->chunkCount(); ++index) {
      const uint8_t* chunk = content_->chunk(index);
      const size_t length = content_->chunkLength(index);
      if (chunk == nullptr || allZero(chunk, length)) continue;
      if (!writeFully(fd.get(), chunk, length, uint64_t{index} * MemoryImage::kChunk)) return false;
    }
    return ::fsync(fd.get()) == 0 && fd.close();
  }

  std::string path_;
  std::unique_ptr<MemoryImage> content_;
  bool changed_ = false;
};

}  // namespace

std::unique_ptr<FatImage> makeMemoryImage(uint64_t bytes) {
  return std::make_unique<MemoryImage>(bytes);
}

std::unique_ptr<FatImage> openFileImage(const std::string& path, bool& created,
                                        std::string& error) {
  auto content = loadImage(path, created, error);
  if (!content) return nullptr;
  // A stale temporary file of a run that was killed while it committed.
  ::unlink((path + ".new").c_str());
  return std::make_unique<FileImage>(path, std::move(content));
}

}  // namespace plyrsim
