// The data phase of an upload or a stream: file bytes staged into blocks of the size the player
// asked for, optionally cut into 512-byte sectors with their SmartMedia ECC, and the close that
// sends the rest and ends the phase.

#include <algorithm>
#include <cstring>
#include <string>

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
  const uint32_t extra =
      ecc ? (usb ? kUsbSectorBytes - kSectorBytes : kSectorEccBytes) * (BlockSize / kSectorBytes)
          : 0;
  const uint32_t unit = BlockSize + extra;
  if (length == 0) return 1;
  if (unit == 0 || SendBuffer.size() < unit) return 0;  // the data phase was not set up
  TransferState& t = link_.transfer;
  if (t.usbStreamMode && t.usbStreamState == 0) t.usbStreamState = 1;

  uint32_t taken = 0;
  while (SendBufferFill + (length - taken) >= unit) {
    // A whole block straight from the caller needs no staging.
    const uint8_t* block = data + taken;
    if (SendBufferFill > 0) {
      std::memcpy(SendBuffer.data() + SendBufferFill, data + taken, unit - SendBufferFill);
      block = SendBuffer.data();
    }
    taken += unit - SendBufferFill;
    SendBufferFill = 0;

    if (process_.bytesSent == 0 && traits().slowDirectory)
      clock_.sleepMs(30 * static_cast<uint32_t>(std::max(fileList(memory).count, 0)) + 1000);
    int64_t n = unit;
    if (!ecc && int64_t{process_.bytesSent} + BlockSize > int64_t{process_.bytesTotal})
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
  std::memcpy(SendBuffer.data() + SendBufferFill, data + taken, length - taken);
  SendBufferFill += length - taken;
  return 1;
}

int PlayerEngine::SendBlocksWithEcc(int memory, const uint8_t* data, uint32_t length) {
  const uint32_t sector = LinkKind == kLinkUsb ? kUsbSectorBytes : kSectorBytes + kSectorEccBytes;
  if (length == 0) return 1;
  if (EccSector.size() < sector) return 0;  // the data phase was not set up
  uint32_t taken = 0;
  while (EccSectorFill + (length - taken) >= kSectorBytes) {
    const uint32_t part = kSectorBytes - EccSectorFill;
    std::memcpy(EccSector.data() + EccSectorFill, data + taken, part);
    taken += part;
    EccSectorFill = 0;
    SectorEcc(EccSector.data(), EccSector.data() + kSectorBytes);
    SectorEcc(EccSector.data() + kSectorBytes / 2, EccSector.data() + kSectorBytes + 3);
    std::fill(EccSector.begin() + kSectorBytes + kSectorEccBytes, EccSector.begin() + sector, 0);
    if (!SendBlocks(memory, EccSector.data(), sector)) return 0;
  }
  std::memcpy(EccSector.data() + EccSectorFill, data + taken, length - taken);
  EccSectorFill += length - taken;
  return 1;
}

int PlayerEngine::base_CloseFile(int memory) {
  StreamOpen = 0;
  if (StopRequested) {
    base_Disconnect();
    return 0;
  }
  TransferState& t = link_.transfer;
  const bool usb = LinkKind == kLinkUsb;
  const bool ecc = process_.eccMode;
  int result = 1;

  if (ecc && EccSectorFill > 0 && EccSector.size() >= kSectorBytes) {
    // The last sector ends with one '.' and zeros.
    std::fill(EccSector.begin() + EccSectorFill, EccSector.begin() + kSectorBytes, 0);
    EccSector[EccSectorFill] = '.';
    EccSectorFill = 0;
    const uint32_t sector = usb ? kUsbSectorBytes : kSectorBytes + kSectorEccBytes;
    SectorEcc(EccSector.data(), EccSector.data() + kSectorBytes);
    SectorEcc(EccSector.data() + kSectorBytes / 2, EccSector.data() + kSectorBytes + 3);
    std::fill(EccSector.begin() + kSectorBytes + kSectorEccBytes, EccSector.begin() + sector, 0);
    if (!SendBlocks(memory, EccSector.data(), sector)) {
      base_Disconnect();
      return 0;
    }
  }

  double rate = 0.0;
  if (SendBufferFill > 0) {
    int64_t n = SendBufferFill;
    if (!ecc && int64_t{process_.bytesSent} + n > int64_t{process_.bytesTotal})
      n = std::max<int64_t>(0, int64_t{process_.bytesTotal} - process_.bytesSent);
    if (StopRequested) {
      base_Disconnect();
      return 0;
    }
    bool sent = SendBytes(SendBuffer.data(), static_cast<size_t>(n));
    if (sent && model.oldUploadAnnouncement) {
      // Players of the old announcement wait for an end byte.
      clock_.sleepMs(100);
      static constexpr uint8_t kEndByte[] = {'.'};
      sent = SendBytes(kEndByte, sizeof kEndByte);
    }
    if (!sent) {
      ReportErrorText(err::kCannotProcess, kCloseFailure);
      base_Disconnect();
      result = 0;
    }
    const int64_t elapsed = int64_t{clock_.nowMs() - process_.sendStartTick};
    if (elapsed > 0) {
      process_.bytesSent += static_cast<int32_t>(SendBufferFill);
      rate = bitRate(process_.bytesSent, elapsed);
    }
  }

  if (result && usb && t.usbStreamMode && t.usbStreamState != 0) {
    // The run of blocks was announced once; wait until the player has taken all of it.
    bool complete = false;
    uint32_t pause = 0;
    for (int poll = 0; poll < kCloseCompletionPolls && result && !complete; ++poll) {
      bool callOk = false;
      complete = usb_.usbPoll(callOk);
      if (complete) break;
      clock_.sleepMs(t.usbIbg + pause);
      pause = pause == 0 ? 1 : std::min(pause * 2, kCompletionPauseCap);
      if (StopRequested || !callOk) result = 0;
    }
    // A player that never confirms has not stored the file: that is no success.
    if (result && !complete) ReportErrorText(err::kCannotProcess, kCloseFailure);
    if (!complete) result = 0;
    t.usbStreamState = 0;
  }

  // Only a finished file is announced as complete.
  if (result && sink_) sink_->onSent(process_.bytesTotal, process_.bytesTotal, rate);
  t.usbCommandPhase = true;
  t.usbStreamState = 0;
  EccSector.clear();
  EccSector.shrink_to_fit();
  SendBuffer.clear();
  SendBuffer.shrink_to_fit();
  EccSectorFill = SendBufferFill = 0;

  if (!result) return 0;
  if (traits().writeSettleMs) clock_.sleepMs(traits().writeSettleMs);
  if (traits().reconnectsAfterWrite) {
    // This player rebuilds its directory after a write; take the fresh one.
    base_Disconnect();
    clock_.sleepMs(3000);
    base_Connect();
    return RefreshRootDir(memory);
  }
  return 1;
}

}  // namespace plyrlink
