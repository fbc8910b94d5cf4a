// Copying a file of the player to the PC, with voice recordings optionally turned into WAV files
// on the way.

#include <algorithm>
#include <cstdint>
#include <memory>
#include <new>

#include "FileNames.h"
#include "ListedFile.h"
#include "PlayerEngine.h"
#include "link/ByteOrder.h"
#include "link/ErrorCodes.h"
#include "link/Frame.h"
#include "platform/FileHandle.h"
#include "platform/TempFile.h"

namespace plyrlink {

namespace {
constexpr uint32_t kBlockUnit = 512;
// Blocks of 512 << 13 = 4 MiB are far beyond any player's; a larger exponent (and anything above
// 22, whose block no longer fits 32 bits) is refused rather than allocated.
constexpr uint8_t kMaxBlockExponent = 13;
constexpr size_t kBlockSlack = 1024;
constexpr size_t kReplyExtra = 12;  // reply bytes beyond the name
constexpr uint32_t kProgressEveryBlocks = 16;
constexpr uint8_t kBlockAck = ':';
constexpr uint8_t kNoSuchFile = '?';

// The block size of an exponent; 0 when it gives none that can be used.
uint32_t blockSizeFor(uint8_t exponent, bool qxlFamily) {
  if (qxlFamily) return kBlockUnit;
  if (exponent > kMaxBlockExponent) return 0;
  return kBlockUnit << exponent;
}

// The reply names the file the request asked for: all bytes up to the name's end but the
// length field agree.
bool replyMatchesRequest(const uint8_t* reply, const std::vector<uint8_t>& request, size_t n) {
  for (size_t i = 0; i < n + 6; ++i) {
    if (i != 1 && i != 2 && reply[i] != request[i]) return false;
  }
  return true;
}

uint32_t elapsedSince(Clock& clock, uint32_t start) { return clock.nowMs() - start; }

// Sets the command phase again however the data phase ends.
class DataPhase {
 public:
  explicit DataPhase(TransferState& t) : t_(t) { t_.usbCommandPhase = false; }
  ~DataPhase() { t_.usbCommandPhase = true; }
  DataPhase(const DataPhase&) = delete;
  DataPhase& operator=(const DataPhase&) = delete;

 private:
  TransferState& t_;
};
}  // namespace

int PlayerEngine::base_CopyFromMemory(int memory, const std::string& playerPath,
                                      const std::string& pcPath) {
  ListedFile listed;
  if (!findListedFile(*this, memory, playerPath, listed)) return 0;
  if (StopRequested) return 0;
  // Players that change directory are asked for the bare short name inside that directory.
  const std::string& sent = listed.sentName;
  const size_t n = sent.size();
  if (n + 4 > 0xFFFF) {  // the request's length field cannot hold such a name
    ReportError(err::kFileInfoReply, msg::kRequestFileInfoFailed);
    return 0;
  }

  process_.transferUnderWay = true;
  Frame requestFrame;
  requestFrame.add(memoryByte(memory)).add(uint8_t{'R'}).add(sent);
  const std::vector<uint8_t>& request = requestFrame.bytes();
  const std::string extension = GetExtension(playerPath);
  const bool sc4 = Sc4ToWav && extension == ".SC4";
  const bool voc = Sc4ToWav && extension == ".VOC" && traits().convertsVocFiles;

  // The data arrive in a temporary file: beside the PC file, which it replaces only when
  // complete, or for a conversion in the temporary folder. Either goes on every failure.
  const bool converted = sc4 || voc;
  TempFile received = converted ? TempFile::inTemporaryFolder() : TempFile::besideTarget(pcPath);
  if (!received.isOpen()) {
    ReportError(err::kCreatePcFile, msg::kCreatePcFile);
    return 0;
  }
  FileHandle& file = received.file();

  if (model.changesDirectory && !base_ChangeDir(memory, playerPath)) {
    ReportError(err::kChangeDir, msg::kChangeDirFailure);
    return 0;
  }

  TransferState& t = link_.transfer;
  const bool parallel = LinkKind != kLinkUsb;
  ReportProgress(msg::kReadingFileInfo);
  ApplyTimeout(ConnectTimeout);
  if (!StartCommand(memory, static_cast<uint8_t>(n + 4))) return 0;

  ApplyTimeout(ReadTimeout);
  if (traits().link.usbLargePackets) t.usbLargePackets = true;
  if (StopRequested) {
    t.usbLargePackets = false;
    return 0;
  }
  const int requested = SendBytes(request.data(), request.size());
  t.usbLargePackets = false;
  if (!requested) {
    ReportError(err::kFileInfoReply, msg::kRequestFileInfoFailed);
    return 0;
  }

  if (model.pausesBetweenSteps) clock_.sleepMs(256);
  if (traits().replyPauseMs) clock_.sleepMs(traits().replyPauseMs);
  std::vector<uint8_t> reply(n + kReplyExtra);
  if (!ReceiveBytes(reply.data(), reply.size())) {
    ReportError(err::kFileInfo, msg::kNoFileInfo);
    return 0;
  }
  if (reply[4] == kNoSuchFile) {
    ReportError(err::kFileMissing, msg::kFileMissing);
    return 0;
  }
  if (!replyMatchesRequest(reply.data(), request, n)) {
    ReportError(err::kIllegalFileInfo, msg::kIllegalFileInfo);
    return 0;
  }

  const uint32_t total = getBe32(&reply[n + 6]);
  const uint32_t block = blockSizeFor(reply[n + 10], model.downloadsInUnitBlocks);
  if (block == 0) {
    ReportError(err::kIllegalFileInfo, msg::kIllegalFileInfo);
    return 0;
  }
  // One block buffer whatever the file's size, left uninitialised: every byte written to the
  // file was received first.
  std::unique_ptr<uint8_t[]> buffer(new (std::nothrow) uint8_t[block + kBlockSlack]);
  if (!buffer) {
    ReportError(err::kInsufficientMemory, msg::kInsufficientMemory);
    return 0;
  }

  ReportProgress(msg::kSendingSignal);
  if (parallel) {
    if (model.pausesBetweenSteps) clock_.sleepMs(256);
    if (StopRequested) return 0;
    if (!SendBytes(kFetchFrame, sizeof kFetchFrame)) {
      ReportError(err::kStationCheckSend, msg::kStationCheckSend);
      return 0;
    }
  }

  if (sink_) sink_->onReceived(0, total, 0.0);
  ReportProgress(msg::kCopying);
  if (model.pausesBetweenSteps) clock_.sleepMs(64);
  const uint32_t start = clock_.nowMs();
  uint64_t bitsInBlocks = 0;
  {
    DataPhase dataPhase(t);
    t.usbPacketSize = block;
    t.commandSequence = t.dataSequence = t.readSequence = 0;

    uint32_t remaining = total;
    uint32_t received = 0;
    uint32_t blocks = 0;
    while (remaining >= block) {
      if (StopRequested) return 0;
      if (!ReceiveBulkBytes(buffer.get(), block)) {
        ReportError(err::kPortNotStable, msg::kLptNotStable);
        return 0;
      }
      if (!file.writeAll(buffer.get(), block)) {
        ReportError(err::kInsufficientSpace, msg::kInsufficientSpace);
        return 0;
      }
      remaining -= block;
      received += block;
      bitsInBlocks += uint64_t{8} * block;
      if (++blocks % kProgressEveryBlocks == 0) {
        const uint32_t elapsed = elapsedSince(clock_, start);
        if (elapsed && sink_)
          sink_->onReceived(received, total, transferRate(bitsInBlocks, elapsed));
      }
      if (parallel) {
        if (StopRequested) return 0;
        if (!SendBytes(&kBlockAck, 1)) {
          ReportError(err::kPortNotStable, msg::kLptNotStable);
          return 0;
        }
      }
    }
    if (remaining > 0) {
      if (!ReceiveBytes(buffer.get(), block)) {
        ReportError(err::kFinalData, msg::kFinalData);
        return 0;
      }
      if (!file.writeAll(buffer.get(), remaining)) {
        ReportError(err::kInsufficientSpace, msg::kInsufficientSpace);
        return 0;
      }
    }
  }
  const uint32_t elapsed = elapsedSince(clock_, start);
  if (elapsed && sink_) sink_->onReceived(total, total, transferRate(bitsInBlocks, elapsed));
  buffer.reset();

  if (converted) {
    // The conversion reads the data through the open file, and writes its own target the same
    // way: complete or not at all.
    const std::string source = received.reopenPath();
    if (!(sc4 ? base_ConvertSC4ToWAV(source, pcPath) : base_ConvertVOCToWAV(source, pcPath)))
      return 0;
  } else {
    if (!received.close()) {
      ReportError(err::kInsufficientSpace, msg::kInsufficientSpace);
      return 0;
    }
    if (!received.commit()) {
      ReportError(err::kCreatePcFile, msg::kCreatePcFile);
      return 0;
    }
  }
  if (model.pausesBetweenSteps) clock_.sleepMs(3000);
  ReportProgress(msg::kReady);
  return 1;
}

}  // namespace plyrlink
