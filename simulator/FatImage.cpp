/*
 * Keeps a volume's bytes in memory, cut into 64 KiB chunks that are allocated when a write first
 * touches them. Reads and writes are split at chunk borders, and both refuse a range that leaves
 * the image before they touch a byte. The factory at the end hands the image out behind the
 * FatImage interface.
 */
#include "FatImage.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace plyrsim {
namespace {

// Compares by subtraction, since offset + length could wrap around and pass for a small value.
bool inRange(uint64_t offset, size_t length, uint64_t size) {
  return offset <= size && length <= size - offset;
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
      // An access may span chunks: 10 bytes at offset 65530 go as 6 to the first chunk and 4 to
      // the next.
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
    // Clearing before resizing drops the old chunks, so no earlier bytes survive even when the
    // size stays the same.
    chunks_.clear();
    chunks_.resize((bytes + kChunk - 1) / kChunk);
    size_ = bytes;
    return true;
  }

  // Writes land in the chunks at once, so nothing is left to do here.
  bool commit() override { return true; }

 private:
  uint64_t size_ = 0;
  std::vector<std::unique_ptr<uint8_t[]>> chunks_;
};

}  // namespace

std::unique_ptr<FatImage> makeMemoryImage(uint64_t bytes) {
  return std::make_unique<MemoryImage>(bytes);
}

}  // namespace plyrsim
