// The image file of a volume, changed in place through a redo journal (FatImage.h).

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <utility>
#include <vector>

#include "FatImage.h"
#include "ImageJournal.h"

namespace plyrsim {
namespace {

bool inRange(uint64_t offset, size_t length, uint64_t size) {
  return offset <= size && length <= size - offset;
}

class Descriptor {
 public:
  explicit Descriptor(int fd = -1) : fd_(fd) {}
  ~Descriptor() {
    if (fd_ >= 0) ::close(fd_);
  }
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  Descriptor(Descriptor&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
  Descriptor& operator=(Descriptor&& other) noexcept {
    std::swap(fd_, other.fd_);
    return *this;
  }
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

bool writePages(int fd, const ImagePages& pages) {
  for (const auto& [offset, bytes] : pages) {
    if (!writeFully(fd, bytes.data(), bytes.size(), offset)) return false;
  }
  return true;
}

// Bytes of a journal file; false when it cannot be read. Journals are a few pages: a file past
// this bound is not one of ours.
constexpr off_t kJournalLimit = off_t{256} << 20;

bool readJournal(const std::string& path, std::vector<uint8_t>& bytes) {
  Descriptor fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  struct stat info {};
  if (fd.get() < 0 || ::fstat(fd.get(), &info) != 0 || info.st_size > kJournalLimit) return false;
  bytes.resize(static_cast<size_t>(info.st_size));
  return readFully(fd.get(), bytes.data(), bytes.size(), 0);
}

// The image file, read where no change is pending; changed pages are kept in memory until
// commit() writes them through the journal. After reset() the volume is new: commit() then
// writes a new file beside the image and renames it over the old one.
class FileImage final : public FatImage {
 public:
  FileImage(std::string path, Descriptor fd, uint64_t size, bool writable)
      : path_(std::move(path)),
        fd_(std::move(fd)),
        size_(size),
        fresh_(fd_.get() < 0),
        writable_(writable) {}

  uint64_t size() const override { return size_; }

  bool read(uint64_t offset, uint8_t* buffer, size_t length) const override {
    if (!inRange(offset, length, size_)) return false;
    while (length > 0) {
      const uint64_t page = offset - offset % kImagePageBytes;
      const size_t within = static_cast<size_t>(offset - page);
      const auto changed = pages_.lower_bound(page);
      size_t piece = std::min(length, kImagePageBytes - within);
      if (changed != pages_.end() && changed->first == page) {
        std::memcpy(buffer, changed->second.data() + within, piece);
      } else {
        // Up to the next changed page in one piece.
        piece = changed == pages_.end()
                    ? length
                    : static_cast<size_t>(std::min<uint64_t>(length, changed->first - offset));
        if (fresh_) {
          std::memset(buffer, 0, piece);
        } else if (!readFully(fd_.get(), buffer, piece, offset)) {
          return false;
        }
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
      const uint64_t page = offset - offset % kImagePageBytes;
      const size_t within = static_cast<size_t>(offset - page);
      const size_t piece = std::min(length, kImagePageBytes - within);
      std::vector<uint8_t>* bytes = changedPage(page);
      if (bytes == nullptr) return false;
      std::memcpy(bytes->data() + within, data, piece);
      data += piece;
      offset += piece;
      length -= piece;
    }
    return true;
  }

  bool writeUnreferenced(uint64_t offset, const uint8_t* data, size_t length) override {
    if (fresh_ || !writable_ || !inRange(offset, length, size_)) return write(offset, data, length);
    // Kept for the commit when the file does not take them now: the commit reports the failure.
    if (!writeFully(fd_.get(), data, length, offset)) return write(offset, data, length);
    // A page changed before, in the same span, shows the new bytes too.
    for (auto it = pages_.lower_bound(offset - offset % kImagePageBytes);
         it != pages_.end() && it->first < offset + length; ++it) {
      const uint64_t from = std::max(offset, it->first);
      const uint64_t to = std::min(offset + length, it->first + it->second.size());
      std::memcpy(it->second.data() + (from - it->first), data + (from - offset), to - from);
    }
    return true;
  }

  bool reset(uint64_t bytes) override {
    pages_.clear();
    size_ = bytes;
    fresh_ = true;
    return true;
  }

  bool commit() override {
    if (fresh_) return replaceFile();
    if (pages_.empty()) return true;  // only unreferenced bytes changed
    if (!writable_) return undo();
    // The clusters the change links in went into the file before anything refers to them.
    if (!writeJournal()) return undo();
    // The journal holds the change now: should the image not take it, the next open replays it,
    // and until then the pages stay here and go into the next journal too.
    journaled_ = pages_;
    if (!writePages(fd_.get(), pages_)) return true;
    ::unlink(journalPath().c_str());
    pages_.clear();
    journaled_.clear();
    return true;
  }

 private:
  std::string journalPath() const { return path_ + ".journal"; }

  // The page at offset as the volume has it now, copied to the changed pages first.
  std::vector<uint8_t>* changedPage(uint64_t page) {
    auto [it, added] = pages_.try_emplace(page);
    if (added) {
      it->second.assign(static_cast<size_t>(std::min<uint64_t>(kImagePageBytes, size_ - page)), 0);
      if (!fresh_ && !readFully(fd_.get(), it->second.data(), it->second.size(), page)) {
        pages_.erase(it);
        return nullptr;
      }
    }
    return &it->second;
  }

  // Back to the last commit: its pages that only the journal holds stay.
  bool undo() {
    pages_ = journaled_;
    return false;
  }

  // A temporary file renamed over the journal, so that a crash leaves the earlier journal or
  // this one.
  bool writeJournal() const {
    const std::vector<uint8_t> bytes = encodeJournal(size_, pages_);
    const std::string temporary = journalPath() + ".new";
    Descriptor fd(::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644));
    if (fd.get() >= 0 && writeFully(fd.get(), bytes.data(), bytes.size(), 0) && fd.close() &&
        ::rename(temporary.c_str(), journalPath().c_str()) == 0)
      return true;
    ::unlink(temporary.c_str());
    return false;
  }

  // A new volume as a new file: written beside the image, then renamed over it. Every page
  // written is given disk space now, so that later commits write into space the file has.
  bool replaceFile() {
    const std::string temporary = path_ + ".new";
    Descriptor fd(::open(temporary.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0644));
    const bool written = fd.get() >= 0 && ::ftruncate(fd.get(), static_cast<off_t>(size_)) == 0 &&
                         writePages(fd.get(), pages_);
    // An older journal belongs to the old volume.
    if (!written || (::unlink(journalPath().c_str()) != 0 && errno != ENOENT) ||
        ::rename(temporary.c_str(), path_.c_str()) != 0) {
      ::unlink(temporary.c_str());
      return backToFile();
    }
    fd_ = std::move(fd);
    pages_.clear();
    journaled_.clear();
    fresh_ = false;
    writable_ = true;
    return true;
  }

  // The file as it stands (no file: an empty image) after a new volume could not be written.
  bool backToFile() {
    pages_.clear();
    journaled_.clear();
    struct stat info {};
    fresh_ = fd_.get() < 0 || ::fstat(fd_.get(), &info) != 0;
    size_ = fresh_ ? 0 : static_cast<uint64_t>(info.st_size);
    return false;
  }

  std::string path_;
  Descriptor fd_;
  uint64_t size_;
  bool fresh_;            // reset since the file was written: nothing of it counts
  bool writable_;         // the file was opened for writing
  ImagePages pages_;      // pages changed since the image was last written
  ImagePages journaled_;  // of those, the ones a journal holds (the image did not take them)
};

}  // namespace

std::unique_ptr<FatImage> openFileImage(const std::string& path, bool& created,
                                        std::string& error) {
  created = false;
  const std::string journal = path + ".journal";
  // Temporary files of a run that was killed while it committed.
  ::unlink((path + ".new").c_str());
  ::unlink((journal + ".new").c_str());
  Descriptor fd(::open(path.c_str(), O_RDWR | O_CLOEXEC));
  if (fd.get() < 0 && errno == ENOENT) {
    ::unlink(journal.c_str());  // of an image that is gone
    created = true;
    return std::make_unique<FileImage>(path, Descriptor(), 0, true);
  }
  // A file that cannot be written can still be read: a change fails at its commit.
  const bool writable = fd.get() >= 0;
  if (!writable && (errno == EACCES || errno == EROFS))
    fd = Descriptor(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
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
  // A whole journal is a commit that may have reached the image in part: it is finished now. A
  // journal cut short was written before the image was touched.
  std::vector<uint8_t> bytes;
  ImagePages pages;
  if (readJournal(journal, bytes) && decodeJournal(bytes, size, pages) &&
      !writePages(fd.get(), pages)) {
    error = "cannot finish the interrupted change of the image file " + path + ": " +
            std::strerror(errno);
    return nullptr;
  }
  ::unlink(journal.c_str());
  return std::make_unique<FileImage>(path, std::move(fd), size, writable);
}

}  // namespace plyrsim
