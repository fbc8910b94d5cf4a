// Copying a file from one memory of the player to the other through PC memory: the whole file is
// read into a buffer, then written to the other memory under the same name.

#include <algorithm>
#include <memory>
#include <new>
#include <vector>

#include "PlayerEngine.h"
#include "TrimBlanks.h"
#include "link/ByteOrder.h"
#include "link/ErrorCodes.h"
#include "link/Frame.h"

namespace plyrlink {

namespace {
constexpr uint32_t kReadBlock = 512;
constexpr uint32_t kBufferSlack = 1024;
// The whole file is held in PC memory: files beyond this size are refused as too large.
constexpr uint32_t kMaxTransferBytes = 256u << 20;
// Write blocks of 512 << 7 = 64 KiB are the largest a player grants.
constexpr uint8_t kMaxWriteExponent = 7;
constexpr uint32_t kReadProgressEvery = 256;
constexpr uint32_t kWriteProgressEvery = 8;
constexpr uint8_t kAck = ':';
constexpr uint8_t kMissing = '?';
constexpr uint8_t kDataStart[] = {':', 'D', '.'};

// FAT date and time words.
struct FatStamp {
  uint16_t date = 0, time = 0;
};

// The last listed entry whose long name, blanks trimmed, is name.
const FileEntry* lastEntryNamed(const PlayerEngine& engine, const FileList& list,
                                const std::string& name) {
  const int32_t count =
      std::clamp<int32_t>(list.count, 0, static_cast<int32_t>(list.entries.size()));
  const FileEntry* found = nullptr;
  for (int32_t i = 0; i < count; ++i) {
    std::string longName = list.entries[static_cast<size_t>(i)].longName;
    TrimBlanks(longName);
    if (engine.CompareNames(longName, name) == 0) found = &list.entries[static_cast<size_t>(i)];
  }
  return found;
}

// The entry the player reads for name: the one whose 8.3 name it is, else the last whose long
// name it is.
const FileEntry* entryRead(const PlayerEngine& engine, const FileList& list,
                           const std::string& name) {
  const int32_t count =
      std::clamp<int32_t>(list.count, 0, static_cast<int32_t>(list.entries.size()));
  for (int32_t i = 0; i < count; ++i) {
    const FileEntry& entry = list.entries[static_cast<size_t>(i)];
    if (engine.CompareNames(entry.shortName, name) == 0) return &entry;
  }
  return lastEntryNamed(engine, list, name);
}

// All bytes up to the name's end but the length field agree with the request.
bool echoes(const uint8_t* reply, const std::vector<uint8_t>& request, size_t count) {
  for (size_t i = 0; i < count; ++i)
    if (i != 1 && i != 2 && reply[i] != request[i]) return false;
  return true;
}

}  // namespace

int PlayerEngine::base_TransferFile(int source, const std::string& name) {
  const int target = source == 1 ? 2 : 1;
  process_.transferUnderWay = true;
  Frame readFrame;
  readFrame.add(memoryByte(source)).add(uint8_t{'R'}).add(name);
  const std::vector<uint8_t> readRequest = readFrame.bytes();
  const size_t len = readRequest.size() - 3;
  if (len > 0xFF - 8) {  // the write request's length must fit its byte too
    ReportError(err::kFileInfoReply, msg::kRequestFileInfoFailed);
    return 0;
  }
  // A file the source listing lacks is announced with a zero date and time.
  FatStamp stamp;
  if (const FileEntry* entry = entryRead(*this, fileList(source), name))
    stamp = {entry->date, entry->time};
  if (lastEntryNamed(*this, fileList(target), name)) {
    ReportError(err::kSameFileOnTarget, msg::kSameFileOnTarget);
    return 0;
  }

  TransferState& t = link_.transfer;
  const bool parallel = LinkKind != kLinkUsb;
  ReportProgress(msg::kReadingFileInfo);
  ApplyTimeout(ConnectTimeout);
  if (!StartCommand(source, static_cast<uint8_t>(len))) return 0;
  if (target == 1 && WriteProtected) {
    ReportError(err::kWriteProtected, msg::kWriteProtected);
    return 0;
  }

  ApplyTimeout(ReadTimeout);
  if (StopRequested) return 0;
  if (traits().link.usbLargePackets) t.usbLargePackets = true;
  const int requested = SendBytes(readRequest.data(), readRequest.size());
  t.usbLargePackets = false;
  if (!requested) {
    ReportError(err::kFileInfoReply, msg::kRequestFileInfoFailed);
    return 0;
  }
  if (traits().replyPauseMs) clock_.sleepMs(traits().replyPauseMs);
  std::vector<uint8_t> info(len + 8);
  if (!ReceiveBytes(info.data(), info.size())) {
    ReportError(err::kFileInfo, msg::kNoFileInfo);
    return 0;
  }
  if (info[4] == kMissing) {
    ReportError(err::kFileMissing, msg::kFileMissing);
    return 0;
  }
  if (!echoes(info.data(), readRequest, len + 2)) {
    ReportError(err::kIllegalFileInfo, msg::kIllegalFileInfo);
    return 0;
  }
  const uint32_t total = getBe32(&info[len + 2]);
  if (total > fileList(target).freeSpace) {
    ReportError(err::kTargetFull, msg::kTargetFull);
    return 0;
  }
  std::unique_ptr<uint8_t[]> buffer;
  if (total <= kMaxTransferBytes) buffer.reset(new (std::nothrow) uint8_t[total + kBufferSlack]);
  if (!buffer) {
    ReportError(err::kInsufficientMemory, msg::kInsufficientMemory);
    return 0;
  }

  ReportProgress(msg::kLoadSignal);
  if (!SendBytes(kFetchFrame, sizeof kFetchFrame)) {
    ReportError(err::kStationCheckSend, msg::kStationCheckSend);
    return 0;
  }
  if (sink_) sink_->onCopied(0, total, 0.0);
  ReportProgress(msg::kProcessing);
  const uint32_t start = clock_.nowMs();
  double lastRate = 0.0;
  // Fires a progress event that carries a rate, once the clock has moved on.
  auto progress = [&](uint32_t current, uint32_t of, uint64_t moved) {
    const uint32_t elapsed = clock_.nowMs() - start;
    if (elapsed == 0) return;
    lastRate = transferRate(uint64_t{8} * moved, elapsed);
    if (sink_) sink_->onCopied(current, of, lastRate);
  };

  // Reading: whole 512-byte blocks, then one more that holds the rest and the closing '.'.
  const bool usbBefore = t.usbCommandPhase;
  t.usbCommandPhase = false;
  t.usbPacketSize = kReadBlock;
  uint32_t read = 0;
  uint32_t blocks = 0;
  bool readOk = true;
  while (readOk && total - read >= kReadBlock) {
    if (StopRequested || !ReceiveBulkBytes(buffer.get() + read, kReadBlock) ||
        (parallel && !SendBytes(&kAck, 1))) {
      if (!StopRequested) ReportError(err::kPortNotStable, msg::kLptNotStable);
      readOk = false;
      break;
    }
    read += kReadBlock;
    if (++blocks % kReadProgressEvery == 0) progress(read / 2, total, read);
  }
  if (readOk && read <= total && !ReceiveBytes(buffer.get() + read, kReadBlock)) {
    ReportError(err::kFinalData, msg::kFinalData);
    readOk = false;
  }
  t.usbCommandPhase = usbBefore;
  if (!readOk) return 0;
  if (buffer[total] != '.') ReportError(err::kSuspiciousEnding, msg::kSuspiciousEnding);

  progress(total / 2, total, total);
  if (sink_) sink_->onCopied(total, 2 * total, lastRate);
  if (model.pausesBetweenSteps) clock_.sleepMs(1500);

  // Writing: the announcement, with the source's date and time once the firmware knows them.
  const bool withDate = !process_.playerVersion.empty() && process_.playerVersion != "1.0.0.0";
  Frame writeFrame;
  writeFrame.add(memoryByte(target)).add(uint8_t{'W'}).add(name);
  if (withDate) writeFrame.addBe16(stamp.date).addBe16(stamp.time);
  writeFrame.addBe32(total);
  const std::vector<uint8_t> writeRequest = writeFrame.bytes();
  const size_t wlen = writeRequest.size() - 3;
  ApplyTimeout(ConnectTimeout);
  if (parallel && !CheckLink(target, static_cast<uint8_t>(wlen))) return 0;
  ApplyTimeout(FileInfoTimeout);
  if (traits().link.usbLargePackets) t.usbLargePackets = true;
  const int announced = SendBytes(writeRequest.data(), writeRequest.size());
  t.usbLargePackets = false;
  if (!announced) {
    ReportError(err::kFileInfoSend, msg::kFileInfoSend);
    return 0;
  }
  if (traits().replyPauseMs) clock_.sleepMs(traits().replyPauseMs);
  std::vector<uint8_t> answer(wlen + 4);
  if (!ReceiveBytes(answer.data(), answer.size())) {
    ReportError(err::kFileInfo, msg::kNoFileInfo);
    return 0;
  }
  if (answer[6] == kMissing) {
    ReportError(err::kSameFileOnTarget, msg::kSameFileOnTarget);
    return 0;
  }
  if (getBe32(&answer[wlen - 2]) == 0) {
    ReportError(err::kInsufficientSpace, msg::kInsufficientSpace);
    return 0;
  }
  if (!echoes(answer.data(), writeRequest, wlen + 2)) {
    ReportError(err::kIllegalFileInfo, msg::kIllegalFileInfo);
    return 0;
  }
  const uint8_t exponent = answer[wlen + 2];
  if (exponent > kMaxWriteExponent) {
    ReportError(err::kIllegalFileInfo, msg::kIllegalFileInfo);
    return 0;
  }
  const uint32_t block = kReadBlock << exponent;

  if (model.pausesBetweenSteps) clock_.sleepMs(64);
  if (!SendBytes(kDataStart, sizeof kDataStart)) {
    ReportError(err::kStationCheckSend, msg::kStationCheckSend);
    return 0;
  }
  uint8_t started[3];
  if (!ReceiveBytes(started, sizeof started)) {
    ReportError(err::kStationCheckReply, msg::kStationCheckReply);
    return 0;
  }
  ApplyTimeout(WriteTimeout);
  if (model.pausesBetweenSteps) clock_.sleepMs(64);

  t.usbCommandPhase = false;
  t.usbPacketSize = block;
  uint32_t written = 0;
  blocks = 0;
  bool writeOk = true;
  while (writeOk && written < total) {
    const uint32_t rest = total - written;
    if (rest >= block) {
      if (StopRequested || !SendBytes(buffer.get() + written, block)) {
        writeOk = false;
        break;
      }
      if (parallel) {
        uint8_t ack = 0;
        if (!ReceiveBytes(&ack, 1)) {
          ReportError(err::kPortNotStable, msg::kLptNotStable);
          writeOk = false;
          break;
        }
        if (ack != kAck) {
          ReportError(err::kIllegalAck, msg::kIllegalAck);
          writeOk = false;
          break;
        }
      }
      written += block;
    } else {
      buffer[total] = '.';
      if (StopRequested || !SendBytes(buffer.get() + written, rest + 1)) {
        writeOk = false;
        break;
      }
      written = total;
    }
    if (++blocks % kWriteProgressEvery == 0)
      progress((total + written) / 2, total, uint64_t{total} + written);
  }
  // An empty file, or one of whole blocks, ends with a lone '.'.
  if (writeOk && total % block == 0) {
    const uint8_t end = '.';
    writeOk = !StopRequested && SendBytes(&end, 1);
  }
  t.usbCommandPhase = usbBefore;
  if (!writeOk) return 0;

  if (model.pausesBetweenSteps) clock_.sleepMs(256);
  if (parallel) {
    uint8_t closing = 0;
    ReceiveBytes(&closing, 1);  // its value tells nothing
  }
  progress(total, total, uint64_t{2} * total);
  buffer.reset();
  if (model.pausesBetweenSteps) clock_.sleepMs(3000);
  const int listed = base_ListRootDir(target);
  if (model.pausesBetweenSteps) clock_.sleepMs(256);
  return listed;
}

}  // namespace plyrlink
