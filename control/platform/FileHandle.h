#pragma once
// An open PC file that closes itself, with reads and writes that go on after partial transfers
// and interruptions, so callers see only "all of it", "the end of the file" or "failed".

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <string>

namespace plyrlink {

class FileHandle {
 public:
  FileHandle() = default;
  explicit FileHandle(int fd) : fd_(fd) {}
  ~FileHandle();
  FileHandle(FileHandle&& other) noexcept : fd_(other.release()) {}
  FileHandle& operator=(FileHandle&& other) noexcept;
  FileHandle(const FileHandle&) = delete;
  FileHandle& operator=(const FileHandle&) = delete;

  static FileHandle openForReading(const std::string& path);
  // A folder, for finding and changing its entries through the descriptor.
  static FileHandle openFolder(const std::string& path);

  bool isOpen() const { return fd_ >= 0; }
  int descriptor() const { return fd_; }
  // A path that leads to this very file or folder through its descriptor, whatever its name has
  // become; empty when the system offers none (no /proc).
  std::string pathThroughDescriptor() const;
  // Up to length bytes; fewer only at the end of the file; -1 when reading fails.
  ssize_t read(uint8_t* buffer, size_t length);
  // False when not every byte could be stored (a full disk, a failing device). A file written
  // in large amounts starts going to disk while it is written, so that sync() waits only for the
  // last part of it.
  bool writeAll(const uint8_t* data, size_t length);
  bool writeAllAt(const uint8_t* data, size_t length, off_t offset);
  bool seekTo(int64_t offset);
  // The file's size in bytes; -1 when unknown.
  int64_t size() const;
  // False when the data written could not be stored on the device.
  bool sync();
  // False when the file could not be closed cleanly, so written data may be lost.
  bool close();

 private:
  int release();
  void startWriteback(size_t written);
  int fd_ = -1;
  size_t notWrittenBack_ = 0;  // bytes written since the disk was last asked to take them
};

}  // namespace plyrlink
