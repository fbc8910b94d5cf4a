// The data phase of an upload or a stream: file bytes staged into blocks of the size the player
// asked for, optionally cut into 512-byte sectors with their SmartMedia ECC, and the close that
// sends the rest and ends the phase.

#include <algorithm>
#include <cstring>
#include <string>

#include "EngineOperation.h"
#include "MessageFormat.h"
#include "PlayerEngine.h"
#include "SectorEcc.h"
#include "link/ErrorCodes.h"

namespace plyrlink {

namespace {
constexpr uint32_t kSectorBytes = 512;
constexpr uint32_t kSectorEccBytes = 6;
constexpr uint32_t kUsbSectorBytes = 576;  // the ECC followed by zeros up to a whole packet
constexpr uint32_t kProgressStep = 16384;
constexpr uint8_t kBlockAckByte = ':';
constexpr int kParallelAckRetries = 8;
constexpr int kCloseCompletionPolls = 256;
constexpr uint32_t kCompletionPauseCap = 64;
constexpr char kCloseFailure[] = "base_CloseFile: Unable to close handle";

double bitRate(int64_t bytes, int64_t elapsedMs) {
  return elapsedMs > 0 && bytes > 0
             ? transferRate(static_cast<uint64_t>(bytes) * 8, static_cast<uint64_t>(elapsedMs))
             : 0.0;
}

// A sector as it goes over the link: its 512 bytes and their ECC, on USB padded to a whole packet.
uint32_t sectorBytes(bool usb) { return usb ? kUsbSectorBytes : kSectorBytes + kSectorEccBytes; }

// The ECC of the sector's two halves after its 512 bytes, then zeros up to its size on the link.
void addSectorEcc(std::vector<uint8_t>& sector, uint32_t bytes) {
  SectorEcc(sector.data(), sector.data() + kSectorBytes);
  SectorEcc(sector.data() + kSectorBytes / 2, sector.data() + kSectorBytes + 3);
  std::fill(sector.begin() + kSectorBytes + kSectorEccBytes, sector.begin() + bytes, 0);
}
}  // namespace

int PlayerEngine::SendFileData(int memory, const uint8_t* data, uint32_t length) {
  if (int64_t{process_.bytesSent} + length > int64_t{fileList(memory).freeSpace}) {
    // The player would run out of room: abort the transfer it was told about.
    process_.bytesSent = -1;
    if (LinkKind == kLinkUsb) usb_.usbAbort();
    return 0;
  }
  if (StopRequested) return 0;
  if (length == 0) return 1;
  return process_.eccMode ? SendBlocksWithEcc(memory, data, length)
                          : SendBlocks(memory, data, length);
}

int PlayerEngine::SendBlocks(int memory, const uint8_t* data, uint32_t length) {
  const bool usb = LinkKind == kLinkUsb;
  const bool ecc = process_.eccMode;
  const uint32_t extra = ecc ? (usb ? kUsbSectorBytes - kSectorBytes : kSectorEccBytes) *
                                   (staging.blockSize / kSectorBytes)
                             : 0;
  const uint32_t unit = staging.blockSize + extra;
  if (length == 0) return 1;
  if (unit == 0 || staging.block.size() < unit) return 0;  // the data phase was not set up
  TransferState& t = link_.transfer;
  if (t.usbStreamMode && t.usbStreamState == 0) t.usbStreamState = 1;

  uint32_t taken = 0;
  while (staging.blockFill + (length - taken) >= unit) {
    // A whole block straight from the caller needs no staging.
    const uint8_t* block = data + taken;
    if (staging.blockFill > 0) {
      std::memcpy(staging.block.data() + staging.blockFill, data + taken, unit - staging.blockFill);
      block = staging.block.data();
    }
    taken += unit - staging.blockFill;
    staging.blockFill = 0;

    if (process_.bytesSent == 0 && traits().slowDirectory)
      clock_.sleepMs(30 * static_cast<uint32_t>(std::max(fileList(memory).count, 0)) + 1000);
    int64_t n = unit;
    if (!ecc && int64_t{process_.bytesSent} + staging.blockSize > int64_t{process_.bytesTotal})
      n = std::max<int64_t>(0, int64_t{process_.bytesTotal} - process_.bytesSent);
    if ((!ecc && StopRequested) || !SendBytes(block, static_cast<size_t>(n))) {
      ReportErrorText(err::kSendBlock,
                      messageWith(msg::kErrorAfterSent, "%ld", std::to_string(process_.bytesSent)));
      base_Disconnect();
      clock_.sleepMs(t.currentTimeout);
      return 0;
    }
    if (n == 0) continue;

    process_.bytesSent += static_cast<int32_t>(n - extra);
    const int64_t elapsed = int64_t{clock_.nowMs() - process_.sendStartTick} - 50;
    const double rate = elapsed > 1 ? bitRate(process_.bytesSent, elapsed) : 0.0;
    if (n >= kProgressStep || process_.bytesSent % kProgressStep == 0) {
      if (sink_)
        sink_->onSent(static_cast<uint32_t>(process_.bytesSent), process_.bytesTotal, rate);
    }

    if (model.acknowledgesBlocks) {
      uint8_t ack = 0;
      bool received = ReceiveBulkBytes(&ack, 1);
      for (int retry = 0; !received && !usb && retry < kParallelAckRetries; ++retry) {
        clock_.sleepMs(2u << retry);
        received = ReceiveBulkBytes(&ack, 1);
      }
      if (!received) {
        ReportError(err::kPortNotStable, msg::kLptNotStable);
        return 0;
      }
      if (ack != kBlockAckByte) {
        ReportError(err::kIllegalAck, msg::kIllegalAck);
        return 0;
      }
    }
  }
  std::memcpy(staging.block.data() + staging.blockFill, data + taken, length - taken);
  staging.blockFill += length - taken;
  return 1;
}

int PlayerEngine::SendBlocksWithEcc(int memory, const uint8_t* data, uint32_t length) {
  const uint32_t sector = sectorBytes(LinkKind == kLinkUsb);
  if (length == 0) return 1;
  if (staging.eccSector.size() < sector) return 0;  // the data phase was not set up
  uint32_t taken = 0;
  while (staging.eccSectorFill + (length - taken) >= kSectorBytes) {
    const uint32_t part = kSectorBytes - staging.eccSectorFill;
    std::memcpy(staging.eccSector.data() + staging.eccSectorFill, data + taken, part);
    taken += part;
    staging.eccSectorFill = 0;
    addSectorEcc(staging.eccSector, sector);
    if (!SendBlocks(memory, staging.eccSector.data(), sector)) return 0;
  }
  std::memcpy(staging.eccSector.data() + staging.eccSectorFill, data + taken, length - taken);
  staging.eccSectorFill += length - taken;
  return 1;
}

// The end of an upload's data phase: the last ECC sector and the staged rest go out, a USB stream
// waits until the player has taken all of it, the staging is released, and the player gets the
// time (or the fresh connection) it needs after a write.
class FileClose : EngineOperation {
 public:
  FileClose(PlayerEngine& engine, int memory)
      : EngineOperation(engine),
        t_(engine.link_.transfer),
        memory_(memory),
        usb_(engine.LinkKind == kLinkUsb),
        ecc_(engine.process_.eccMode) {}

  int run() {
    e_.StreamOpen = 0;
    if (e_.StopRequested || !sendLastSector()) return disconnected();
    double rate = 0.0;
    bool ok = true;
    if (e_.staging.blockFill > 0) {
      if (e_.StopRequested) return disconnected();
      ok = sendRest(rate);
    }
    if (ok && usb_ && t_.usbStreamMode && t_.usbStreamState != 0) ok = awaitStreamEnd();
    // Only a finished file is announced as complete.
    const auto total = e_.process_.bytesTotal;
    if (ok && e_.sink_) e_.sink_->onSent(total, total, rate);
    releaseStaging();
    return ok ? settle() : 0;
  }

 private:
  int disconnected() {
    e_.base_Disconnect();
    return 0;
  }

  // The last sector ends with one '.' and zeros.
  bool sendLastSector() {
    std::vector<uint8_t>& sector = e_.staging.eccSector;
    if (!ecc_ || e_.staging.eccSectorFill == 0 || sector.size() < kSectorBytes) return true;
    std::fill(sector.begin() + e_.staging.eccSectorFill, sector.begin() + kSectorBytes, 0);
    sector[e_.staging.eccSectorFill] = '.';
    e_.staging.eccSectorFill = 0;
    const uint32_t bytes = sectorBytes(usb_);
    addSectorEcc(sector, bytes);
    return e_.SendBlocks(memory_, sector.data(), bytes) != 0;
  }

  // What is staged, no more than the announced size, and on players of the old announcement
  // the end byte they wait for.
  bool sendRest(double& rate) {
    ProcessState& p = e_.process_;
    int64_t n = e_.staging.blockFill;
    if (!ecc_ && int64_t{p.bytesSent} + n > int64_t{p.bytesTotal})
      n = std::max<int64_t>(0, int64_t{p.bytesTotal} - p.bytesSent);
    bool sent = e_.SendBytes(e_.staging.block.data(), static_cast<size_t>(n));
    if (sent && e_.model.oldUploadAnnouncement) {
      pause(100);
      static constexpr uint8_t kEndByte[] = {'.'};
      sent = e_.SendBytes(kEndByte, sizeof kEndByte);
    }
    if (!sent) {
      e_.ReportErrorText(err::kCannotProcess, kCloseFailure);
      e_.base_Disconnect();
    }
    const int64_t elapsed = int64_t{e_.clock_.nowMs() - p.sendStartTick};
    if (elapsed > 0) {
      p.bytesSent += static_cast<int32_t>(e_.staging.blockFill);
      rate = bitRate(p.bytesSent, elapsed);
    }
    return sent;
  }

  // The run of blocks was announced once; wait until the player has taken all of it. A player
  // that never confirms has not stored the file: that is no success.
  bool awaitStreamEnd() {
    bool ok = true;
    bool complete = false;
    uint32_t wait = 0;
    for (int poll = 0; poll < kCloseCompletionPolls && ok && !complete; ++poll) {
      bool callOk = false;
      complete = e_.usb_.usbPoll(callOk);
      if (complete) break;
      pause(t_.usbIbg + wait);
      wait = wait == 0 ? 1 : std::min(wait * 2, kCompletionPauseCap);
      if (e_.StopRequested || !callOk) ok = false;
    }
    if (ok && !complete) e_.ReportErrorText(err::kCannotProcess, kCloseFailure);
    t_.usbStreamState = 0;
    return complete;
  }

  void releaseStaging() {
    t_.usbCommandPhase = true;
    t_.usbStreamState = 0;
    e_.staging.eccSector.clear();
    e_.staging.eccSector.shrink_to_fit();
    e_.staging.block.clear();
    e_.staging.block.shrink_to_fit();
    e_.staging.eccSectorFill = e_.staging.blockFill = 0;
  }

  int settle() {
    const ModelTraits& player = e_.traits();
    if (player.writeSettleMs) pause(player.writeSettleMs);
    if (!player.reconnectsAfterWrite) return 1;
    // This player rebuilds its directory after a write; take the fresh one.
    e_.base_Disconnect();
    pause(3000);
    e_.base_Connect();
    return e_.RefreshRootDir(memory_);
  }

  TransferState& t_;
  const int memory_;
  const bool usb_;
  const bool ecc_;
};

int PlayerEngine::base_CloseFile(int memory) { return FileClose(*this, memory).run(); }

}  // namespace plyrlink
