// Sending a firmware image to the player: one request, then the file in 16 KiB chunks inside one
// USB stream run, read from disk 112 KiB at a time so that the image is never held whole.

#include <cstdint>
#include <vector>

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

int PlayerEngine::base_FirmwareUpgrade(int memory, const std::string& path) {
  TransferState& t = link_.transfer;
  t.usbFixedPackets = true;
  t.usbLargePackets = false;
  if (memory == kCardMemory) return 0;

  FileHandle file = FileHandle::openForReading(path);
  if (!file.isOpen()) {
    ReportErrorText(err::kOpenFile, messageWith(msg::kUnableToOpen, "%s", path));
    return 0;
  }
  const int64_t size = file.size();
  if (size < 1) {
    ReportError(err::kEmptyFile, msg::kEmptyFile);
    return 0;
  }
  if (size > kLargestImage) {
    ReportErrorText(err::kOpenFile, messageWith(msg::kUnableToOpen, "%s", path));
    return 0;
  }

  Frame frame{'U', 'P'};
  frame.addBe16(static_cast<uint16_t>((size + kCountUnit - 1) / kCountUnit));
  const std::vector<uint8_t>& request = frame.bytes();
  if (!SendBytes(request.data(), request.size())) return 0;
  uint8_t reply[kReplyLength] = {};
  if (!ReceiveBytes(reply, sizeof reply)) {
    ReportError(err::kIllegalAck, msg::kIllegalAck);
    return 0;
  }
  clock_.sleepMs(kSettleMs);
  if (reply[kVerdictByte] != 0) return 0;

  std::vector<uint8_t> buffer(kBufferBytes);
  if (!refill(file, buffer)) return 0;

  const uint32_t start = clock_.nowMs();
  t.usbStreamMode = true;
  t.usbStreamState = 1;
  t.usbCommandPhase = false;
  t.usbPacketSize = 64;
  const uint32_t total = static_cast<uint32_t>(size);
  uint32_t remaining = total;
  uint32_t sent = 0;
  size_t chunk = 0;
  while (remaining > kChunk) {
    if (!SendBytes(buffer.data() + kChunk * chunk, kChunk)) return 0;
    remaining -= kChunk;
    sent += kChunk;
    if (++chunk == kChunksPerBuffer) {
      chunk = 0;
      if (!refill(file, buffer)) return 0;
    }
    const uint32_t elapsed = clock_.nowMs() - start;
    if (elapsed != 0 && sink_) sink_->onSent(sent, total, (total - remaining) / elapsed);
  }
  if (remaining > 0) {
    if (!SendBytes(buffer.data() + kChunk * chunk, remaining)) return 0;
    const uint32_t elapsed = clock_.nowMs() - start;
    if (elapsed != 0 && sink_) sink_->onSent(total, total, total / elapsed);
  }
  t.usbCommandPhase = true;
  t.usbStreamState = 0;
  return 1;
}

}  // namespace plyrlink
