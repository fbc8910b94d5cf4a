// Sending a firmware image to the player: one request, then the file in 16 KiB chunks inside one
// USB stream run, read from disk 112 KiB at a time so that the image is never held whole.

#include <cstdint>
#include <vector>

#include "EngineOperation.h"
#include "MessageFormat.h"
#include "PlayerEngine.h"
#include "link/ErrorCodes.h"
#include "link/Frame.h"
#include "platform/FileHandle.h"

namespace plyrlink {

namespace {
constexpr size_t kChunk = 16384;
constexpr size_t kChunksPerBuffer = 7;
constexpr size_t kBufferBytes = kChunk * kChunksPerBuffer;
constexpr int64_t kCountUnit = 64;
// The request counts the image in 64-byte units in 16 bits; a larger image cannot be announced.
constexpr int64_t kLargestImage = 0xFFFF * kCountUnit;
constexpr size_t kReplyLength = 8;
constexpr size_t kVerdictByte = 6;
constexpr uint32_t kSettleMs = 1000;

// Fills the buffer from the file; false when reading fails.
bool refill(FileHandle& file, std::vector<uint8_t>& buffer) {
  size_t got = 0;
  while (got < buffer.size()) {
    const ssize_t n = file.read(buffer.data() + got, buffer.size() - got);
    if (n < 0) return false;
    if (n == 0) break;
    got += static_cast<size_t>(n);
  }
  return true;
}
}  // namespace

// One upgrade: the image checked, the request the player agrees to, then the image in chunks.
class FirmwareUpgrade : EngineOperation {
 public:
  FirmwareUpgrade(PlayerEngine& engine, const std::string& path)
      : EngineOperation(engine), t_(engine.link_.transfer), path_(path) {}

  int run() { return openImage() && askPlayer() && sendImage(); }

 private:
  bool unableToOpen() {
    e_.ReportErrorText(err::kOpenFile, messageWith(msg::kUnableToOpen, "%s", path_));
    return false;
  }

  bool openImage() {
    file_ = FileHandle::openForReading(path_);
    if (!file_.isOpen()) return unableToOpen();
    const int64_t size = file_.size();
    if (size < 1) return fail(err::kEmptyFile, msg::kEmptyFile);
    if (size > kLargestImage) return unableToOpen();
    total_ = static_cast<uint32_t>(size);
    return true;
  }

  // The request with the image's size; the player's verdict comes after a pause.
  bool askPlayer() {
    Frame frame{'U', 'P'};
    frame.addBe16(static_cast<uint16_t>((total_ + kCountUnit - 1) / kCountUnit));
    const std::vector<uint8_t>& request = frame.bytes();
    if (!e_.SendBytes(request.data(), request.size())) return false;
    uint8_t reply[kReplyLength] = {};
    if (!e_.ReceiveBytes(reply, sizeof reply)) return fail(err::kIllegalAck, msg::kIllegalAck);
    pause(kSettleMs);
    return reply[kVerdictByte] == 0;
  }

  void progress(uint32_t sent, uint32_t done) {
    const uint32_t elapsed = e_.clock_.nowMs() - start_;
    if (elapsed != 0 && e_.sink_) e_.sink_->onSent(sent, total_, done / elapsed);
  }

  // Whole chunks from the buffer, refilled as it empties, then the rest; one USB stream run.
  bool sendImage() {
    std::vector<uint8_t> buffer(kBufferBytes);
    if (!refill(file_, buffer)) return false;
    start_ = e_.clock_.nowMs();
    t_.usbStreamMode = true;
    t_.usbStreamState = 1;
    t_.usbCommandPhase = false;
    t_.usbPacketSize = 64;
    uint32_t remaining = total_;
    size_t chunk = 0;
    while (remaining > kChunk) {
      if (!e_.SendBytes(buffer.data() + kChunk * chunk, kChunk)) return false;
      remaining -= kChunk;
      if (++chunk == kChunksPerBuffer) {
        chunk = 0;
        if (!refill(file_, buffer)) return false;
      }
      progress(total_ - remaining, total_ - remaining);
    }
    if (remaining > 0) {
      if (!e_.SendBytes(buffer.data() + kChunk * chunk, remaining)) return false;
      progress(total_, total_);
    }
    t_.usbCommandPhase = true;
    t_.usbStreamState = 0;
    return true;
  }

  TransferState& t_;
  const std::string& path_;
  FileHandle file_;
  uint32_t total_ = 0;
  uint32_t start_ = 0;
};

int PlayerEngine::base_FirmwareUpgrade(int memory, const std::string& path) {
  TransferState& t = link_.transfer;
  t.usbFixedPackets = true;
  t.usbLargePackets = false;
  if (memory == kCardMemory) return 0;
  return FirmwareUpgrade(*this, path).run();
}

}  // namespace plyrlink
