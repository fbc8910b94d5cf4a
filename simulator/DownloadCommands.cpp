// Files read from the player: the 'R' request, its reply, and the file's blocks — on a parallel
// link one block per acknowledgement after the fetch, on USB all of them at once.

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>

#include "Commands.h"
#include "FatVolume.h"

namespace plyrsim {

namespace {

constexpr uint8_t kMissing = '?';
constexpr uint8_t kBlockAck = ':';

// The file's bytes, then '.', then zeros to the end of the last block; read straight from the
// volume as the host takes them.
class FileBlocks final : public ReplyStream {
 public:
  FileBlocks(FatFileReader reader, uint32_t size, uint32_t blockSize)
      : reader_(std::move(reader)),
        size_(size),
        blockSize_(blockSize),
        total_((uint64_t{size} + 1 + blockSize - 1) / blockSize * blockSize) {}

  uint64_t left() const override { return total_ - position_; }
  size_t untilBoundary() const override { return blockSize_ - position_ % blockSize_; }

  size_t read(uint8_t* out, size_t length) override {
    length = static_cast<size_t>(std::min<uint64_t>(length, left()));
    size_t done = 0;
    if (position_ < size_) {
      const size_t want = static_cast<size_t>(std::min<uint64_t>(length, size_ - position_));
      done = reader_.read(out, want);
      // A damaged chain ends the data early: the rest reads as zeros.
      std::memset(out + done, 0, want - done);
      done = want;
    }
    std::memset(out + done, 0, length - done);
    if (position_ + done == size_ && done < length) out[done] = kDot;
    position_ += length;
    return length;
  }

  // One whole block as a reply.
  std::vector<uint8_t> nextBlock() {
    std::vector<uint8_t> block(std::min<uint64_t>(untilBoundary(), left()));
    block.resize(read(block.data(), block.size()));
    return block;
  }

 private:
  FatFileReader reader_;
  uint64_t size_;
  uint32_t blockSize_;
  uint64_t total_;
  uint64_t position_ = 0;
};

// On a parallel link every ':' from the host releases the next block.
class BlockSender final : public DataPhase {
 public:
  explicit BlockSender(std::shared_ptr<FileBlocks> blocks) : blocks_(std::move(blocks)) {}

  size_t take(const uint8_t* data, size_t length, Session& session) override {
    size_t used = 0;
    while (used < length && !finished()) {
      if (data[used] != kBlockAck) {
        stopped_ = true;  // the host went on to its next command
        break;
      }
      ++used;
      session.reply(blocks_->nextBlock(), true);
    }
    return used;
  }
  bool finished() const override { return stopped_ || blocks_->left() == 0; }

 private:
  std::shared_ptr<FileBlocks> blocks_;
  bool stopped_ = false;
};

}  // namespace

// m 'R' name: the name echoed with the file's size and the block exponent, '?' when missing.
void readFile(const Request& request, Session& session) {
  const auto body = request.body;
  const uint8_t letter = body[0];
  const Memory memory = *memoryOf(letter);
  const std::string name(body.begin() + 2, body.end());
  FatVolume* volume = usableVolume(session, memory);
  FatFileReader reader;
  bool found = false;
  if (volume != nullptr && !name.empty()) {
    const PlacedName placed = placeName(session, memory, name);
    FatEntryInfo info;
    found = volume->find(placed.directory, placed.name, info) == FatStatus::Ok &&
            !info.isDirectory() && !info.isVolumeLabel() &&
            volume->openFile(placed.directory, placed.name, reader) == FatStatus::Ok;
  }
  const uint32_t size = found ? reader.size() : 0;
  const uint8_t e = blockExponentOf(session.profile);
  std::vector<uint8_t> reply;
  putHeader(reply, static_cast<uint16_t>(name.size() + 9));
  reply.push_back(found ? letter : kMissing);
  reply.push_back('R');
  reply.insert(reply.end(), name.begin(), name.end());
  putBe32(reply, size);
  reply.push_back(e);
  reply.push_back(kDot);
  session.reply(std::move(reply));
  if (!found) return;

  const uint32_t blockSize = uint32_t{512} << e;
  if (session.link == Link::Usb) {
    // No fetch and no acknowledgements: the blocks follow at once. A fetch that still comes
    // finds nothing more to do.
    session.replyStream(std::make_unique<FileBlocks>(std::move(reader), size, blockSize));
    session.onFetch = [](Session&) {};
    return;
  }
  auto blocks = std::make_shared<FileBlocks>(std::move(reader), size, blockSize);
  session.onFetch = [blocks](Session& s) {
    s.reply(blocks->nextBlock(), true);
    if (blocks->left() > 0) s.dataPhase = std::make_unique<BlockSender>(blocks);
  };
}

}  // namespace plyrsim
