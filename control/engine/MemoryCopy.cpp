// Copying a file from one memory of the player to the other through PC memory: the whole file is
// read into a buffer, then written to the other memory under the same name.

#include <algorithm>
#include <memory>
#include <new>
#include <vector>

#include "EngineOperation.h"
#include "FatTime.h"
#include "PlayerEngine.h"
#include "RequestStep.h"
#include "TrimBlanks.h"
#include "link/ByteOrder.h"
#include "link/ErrorCodes.h"
#include "link/Frame.h"

namespace plyrlink {

namespace {
constexpr uint32_t kReadBlock = 512;
constexpr uint32_t kBufferSlack = 1024;
// The whole file is held in PC memory: files beyond this size are refused as too large.
constexpr uint32_t kMaxCopyBytes = 256u << 20;
// Write blocks of 512 << 7 = 64 KiB are the largest a player grants.
constexpr uint8_t kMaxWriteExponent = 7;
constexpr uint32_t kReadProgressEvery = 256;
constexpr uint32_t kWriteProgressEvery = 8;
constexpr uint8_t kAck = ':';
constexpr uint8_t kMissing = '?';
constexpr uint8_t kDataStart[] = {':', 'D', '.'};
constexpr uint8_t kDataEnd = '.';
// The read request's name length must leave room for the write request's in its byte too.
constexpr size_t kLongestReadLength = 0xFF - 8;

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

// The command phase again however a data phase ends.
class DataPhase {
 public:
  DataPhase(TransferState& t, uint32_t packetSize) : t_(t), before_(t.usbCommandPhase) {
    t_.usbCommandPhase = false;
    t_.usbPacketSize = packetSize;
  }
  ~DataPhase() { t_.usbCommandPhase = before_; }
  DataPhase(const DataPhase&) = delete;
  DataPhase& operator=(const DataPhase&) = delete;

 private:
  TransferState& t_;
  bool before_;
};
}  // namespace

// One copy: the read request, the data read into PC memory, the write announcement, the data
// written, and the target listed afresh.
class MemoryCopy : EngineOperation {
 public:
  MemoryCopy(PlayerEngine& engine, int source, const std::string& name)
      : EngineOperation(engine),
        t_(engine.transferState()),
        source_(source),
        target_(source == kCardMemory ? kInternalMemory : kCardMemory),
        name_(name),
        parallel_(engine.LinkKind != kLinkUsb) {}

  int run() {
    e_.process_.transferUnderWay = true;
    if (!checkLocally() || !requestRead() || !makeBuffer() || !readData() || !announceWrite() ||
        !startWriting() || !writeData())
      return 0;
    return finish();
  }

 private:
  // The name fits both requests, the source's date and time are known and the target does not
  // hold the file yet.
  bool checkLocally() {
    Frame frame;
    frame.add(memoryByte(source_)).add(uint8_t{'R'}).add(name_);
    readRequest_ = frame.bytes();
    if (readRequest_.size() - 3 > kLongestReadLength)
      return fail(err::kFileInfoReply, msg::kRequestFileInfoFailed);
    // A file the source listing lacks is announced with a zero date and time.
    if (const FileEntry* entry = entryRead(e_, e_.fileList(source_), name_))
      stamp_ = {entry->date, entry->time};
    if (lastEntryNamed(e_, e_.fileList(target_), name_))
      return fail(err::kSameFileOnTarget, msg::kSameFileOnTarget);
    return true;
  }

  // The read request and the player's answer with the file's size.
  bool requestRead() {
    const size_t len = readRequest_.size() - 3;
    e_.ReportProgress(msg::kReadingFileInfo);
    e_.ApplyTimeout(e_.ConnectTimeout);
    if (!e_.StartCommand(source_, static_cast<uint8_t>(len))) return false;
    if (target_ == kCardMemory && e_.WriteProtected)
      return fail(err::kWriteProtected, msg::kWriteProtected);

    e_.ApplyTimeout(e_.ReadTimeout);
    RequestStep read(e_, readRequest_);
    if (!read.send({err::kFileInfoReply, msg::kRequestFileInfoFailed})) return false;
    if (e_.traits().replyPauseMs) pause(e_.traits().replyPauseMs);
    if (!read.receive(len + 8, {err::kFileInfo, msg::kNoFileInfo}) ||
        !read.require(read.reply()[4] != kMissing, {err::kFileMissing, msg::kFileMissing}) ||
        !read.require(read.echoedApartFromLength(len + 2),
                      {err::kIllegalFileInfo, msg::kIllegalFileInfo}))
      return false;
    total_ = getBe32(&read.reply()[len + 2]);
    return true;
  }

  bool makeBuffer() {
    if (total_ > e_.fileList(target_).freeSpace) return fail(err::kTargetFull, msg::kTargetFull);
    if (total_ <= kMaxCopyBytes) buffer_.reset(new (std::nothrow) uint8_t[total_ + kBufferSlack]);
    if (!buffer_) return fail(err::kInsufficientMemory, msg::kInsufficientMemory);
    return true;
  }

  // Fires a progress event that carries a rate, once the clock has moved on.
  void progress(uint32_t current, uint32_t of, uint64_t moved) {
    const uint32_t elapsed = e_.clock_.nowMs() - start_;
    if (elapsed == 0) return;
    lastRate_ = transferRate(uint64_t{8} * moved, elapsed);
    if (e_.sink_) e_.sink_->onCopied(current, of, lastRate_);
  }

  // Whole 512-byte blocks, then one more that holds the rest and the closing '.'.
  bool readData() {
    e_.ReportProgress(msg::kLoadSignal);
    if (!e_.SendBytes(kFetchFrame, sizeof kFetchFrame))
      return fail(err::kStationCheckSend, msg::kStationCheckSend);
    if (e_.sink_) e_.sink_->onCopied(0, total_, 0.0);
    e_.ReportProgress(msg::kProcessing);
    start_ = e_.clock_.nowMs();
    if (!readBlocks()) return false;
    if (buffer_[total_] != kDataEnd) e_.ReportError(err::kSuspiciousEnding, msg::kSuspiciousEnding);
    progress(total_ / 2, total_, total_);
    if (e_.sink_) e_.sink_->onCopied(total_, 2 * total_, lastRate_);
    if (pauses()) pause(1500);
    return true;
  }

  bool readBlocks() {
    DataPhase phase(t_, kReadBlock);
    uint32_t read = 0;
    uint32_t blocks = 0;
    while (total_ - read >= kReadBlock) {
      if (e_.StopRequested || !e_.ReceiveBulkBytes(buffer_.get() + read, kReadBlock) ||
          (parallel_ && !e_.SendBytes(&kAck, 1))) {
        if (!e_.StopRequested) e_.ReportError(err::kPortNotStable, msg::kLptNotStable);
        return false;
      }
      read += kReadBlock;
      if (++blocks % kReadProgressEvery == 0) progress(read / 2, total_, read);
    }
    if (read <= total_ && !e_.ReceiveBytes(buffer_.get() + read, kReadBlock))
      return fail(err::kFinalData, msg::kFinalData);
    return true;
  }

  // The write announcement, with the source's date and time once the firmware knows them, and
  // the player's answer with the block size.
  bool announceWrite() {
    const std::string& version = e_.process_.playerVersion;
    const bool withDate = !version.empty() && version != "1.0.0.0";
    Frame frame;
    frame.add(memoryByte(target_)).add(uint8_t{'W'}).add(name_);
    if (withDate) frame.addBe16(stamp_.date).addBe16(stamp_.time);
    frame.addBe32(total_);
    const std::vector<uint8_t> request = frame.bytes();
    const size_t len = request.size() - 3;
    e_.ApplyTimeout(e_.ConnectTimeout);
    if (parallel_ && !e_.CheckLink(target_, static_cast<uint8_t>(len))) return false;
    e_.ApplyTimeout(e_.FileInfoTimeout);
    RequestStep write(e_, request);
    if (!write.send({err::kFileInfoSend, msg::kFileInfoSend}, {.stopFirst = false})) return false;
    if (e_.traits().replyPauseMs) pause(e_.traits().replyPauseMs);
    if (!write.receive(len + 4, {err::kFileInfo, msg::kNoFileInfo})) return false;
    const std::vector<uint8_t>& answer = write.reply();
    if (!write.require(answer[6] != kMissing, {err::kSameFileOnTarget, msg::kSameFileOnTarget}) ||
        !write.require(getBe32(&answer[len - 2]) != 0,
                       {err::kInsufficientSpace, msg::kInsufficientSpace}) ||
        !write.require(write.echoedApartFromLength(len + 2) && answer[len + 2] <= kMaxWriteExponent,
                       {err::kIllegalFileInfo, msg::kIllegalFileInfo}))
      return false;
    block_ = kReadBlock << answer[len + 2];
    return true;
  }

  bool startWriting() {
    if (pauses()) pause(64);
    if (!e_.SendBytes(kDataStart, sizeof kDataStart))
      return fail(err::kStationCheckSend, msg::kStationCheckSend);
    uint8_t started[3];
    if (!e_.ReceiveBytes(started, sizeof started))
      return fail(err::kStationCheckReply, msg::kStationCheckReply);
    e_.ApplyTimeout(e_.WriteTimeout);
    if (pauses()) pause(64);
    return true;
  }

  // On a parallel port the player acknowledges every whole block.
  bool acknowledged() {
    if (!parallel_) return true;
    uint8_t ack = 0;
    if (!e_.ReceiveBytes(&ack, 1)) return fail(err::kPortNotStable, msg::kLptNotStable);
    return ack == kAck || fail(err::kIllegalAck, msg::kIllegalAck);
  }

  // Whole blocks, then the rest with the closing '.'; an empty file, or one of whole blocks,
  // ends with a lone '.'.
  bool writeData() {
    DataPhase phase(t_, block_);
    uint32_t written = 0;
    uint32_t blocks = 0;
    while (written < total_) {
      const uint32_t rest = total_ - written;
      if (rest >= block_) {
        if (e_.StopRequested || !e_.SendBytes(buffer_.get() + written, block_) || !acknowledged())
          return false;
        written += block_;
      } else {
        buffer_[total_] = kDataEnd;
        if (e_.StopRequested || !e_.SendBytes(buffer_.get() + written, rest + 1)) return false;
        written = total_;
      }
      if (++blocks % kWriteProgressEvery == 0)
        progress((total_ + written) / 2, total_, uint64_t{total_} + written);
    }
    if (total_ % block_ == 0) return !e_.StopRequested && e_.SendBytes(&kDataEnd, 1);
    return true;
  }

  int finish() {
    if (pauses()) pause(256);
    if (parallel_) {
      uint8_t closing = 0;
      e_.ReceiveBytes(&closing, 1);  // its value tells nothing
    }
    progress(total_, total_, uint64_t{2} * total_);
    buffer_.reset();
    if (pauses()) pause(3000);
    const int listed = e_.base_ListRootDir(target_);
    if (pauses()) pause(256);
    return listed;
  }

  TransferState& t_;
  const int source_;
  const int target_;
  const std::string& name_;
  const bool parallel_;
  std::vector<uint8_t> readRequest_;
  FatDateTime stamp_;
  uint32_t total_ = 0;
  uint32_t block_ = 0;
  std::unique_ptr<uint8_t[]> buffer_;
  uint32_t start_ = 0;
  double lastRate_ = 0.0;
};

int PlayerEngine::base_TransferFile(int source, const std::string& name) {
  return MemoryCopy(*this, source, name).run();
}

}  // namespace plyrlink
