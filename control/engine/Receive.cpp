// Copying a file of the player to the PC, with voice recordings optionally turned into WAV files
// on the way.

#include <algorithm>
#include <cstdint>
#include <memory>
#include <new>

#include "EngineOperation.h"
#include "FileNames.h"
#include "ListedFile.h"
#include "PlayerEngine.h"
#include "RequestStep.h"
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

// One download: the file found in the listing, the request and the player's answer with size
// and block size, the blocks written to a temporary file, which then becomes the PC file or is
// converted into it.
class FileDownload : EngineOperation {
 public:
  FileDownload(PlayerEngine& engine, int memory, const std::string& playerPath,
               const std::string& pcPath)
      : EngineOperation(engine),
        t_(engine.transferState()),
        memory_(memory),
        playerPath_(playerPath),
        pcPath_(pcPath),
        parallel_(engine.LinkKind != kLinkUsb) {}

  int run() {
    if (!findFile() || !openReceived() || !enterDirectory() || !requestFile() || !makeBuffer() ||
        !signalStart() || !receiveData() || !store())
      return 0;
    if (pauses()) pause(3000);
    e_.ReportProgress(msg::kReady);
    return 1;
  }

 private:
  // Players that change directory are asked for the bare short name inside that directory.
  size_t nameLength() const { return listed_.sentName.size(); }

  bool findFile() {
    if (!findListedFile(e_, memory_, playerPath_, listed_) || e_.StopRequested) return false;
    // The request's length field cannot hold a longer name.
    if (nameLength() + 4 > 0xFFFF) return fail(err::kFileInfoReply, msg::kRequestFileInfoFailed);
    e_.process_.transferUnderWay = true;
    Frame frame;
    frame.add(memoryByte(memory_)).add(uint8_t{'R'}).add(listed_.sentName);
    request_ = frame.bytes();
    return true;
  }

  // The data arrive in a temporary file: beside the PC file, which it replaces only when
  // complete, or for a conversion in the temporary folder. Either goes on every failure.
  bool openReceived() {
    const std::string extension = GetExtension(playerPath_);
    sc4_ = e_.Sc4ToWav && extension == ".SC4";
    voc_ = e_.Sc4ToWav && extension == ".VOC" && e_.traits().convertsVocFiles;
    received_ = converted() ? TempFile::inTemporaryFolder() : TempFile::besideTarget(pcPath_);
    return received_.isOpen() || fail(err::kCreatePcFile, msg::kCreatePcFile);
  }
  bool converted() const { return sc4_ || voc_; }

  bool enterDirectory() {
    if (!e_.model.changesDirectory || e_.base_ChangeDir(memory_, playerPath_)) return true;
    return fail(err::kChangeDir, msg::kChangeDirFailure);
  }

  // The request and the player's answer: the file's size and block size.
  bool requestFile() {
    const size_t n = nameLength();
    e_.ReportProgress(msg::kReadingFileInfo);
    e_.ApplyTimeout(e_.ConnectTimeout);
    if (!e_.StartCommand(memory_, static_cast<uint8_t>(n + 4))) return false;
    e_.ApplyTimeout(e_.ReadTimeout);
    RequestStep step(e_, request_);
    if (!step.send({err::kFileInfoReply, msg::kRequestFileInfoFailed})) return false;
    if (pauses()) pause(256);
    if (e_.traits().replyPauseMs) pause(e_.traits().replyPauseMs);
    if (!step.receive(n + kReplyExtra, {err::kFileInfo, msg::kNoFileInfo}) ||
        !step.require(step.reply()[4] != kNoSuchFile, {err::kFileMissing, msg::kFileMissing}))
      return false;
    const std::vector<uint8_t>& reply = step.reply();
    total_ = getBe32(&reply[n + 6]);
    block_ = blockSizeFor(reply[n + 10], e_.model.downloadsInUnitBlocks);
    // The reply names the file the request asked for, and gives a block size that can be used.
    return step.require(step.echoedApartFromLength(n + 6) && block_ != 0,
                        {err::kIllegalFileInfo, msg::kIllegalFileInfo});
  }

  // One block buffer whatever the file's size, left uninitialised: every byte written to the
  // file was received first.
  bool makeBuffer() {
    buffer_.reset(new (std::nothrow) uint8_t[block_ + kBlockSlack]);
    return buffer_ || fail(err::kInsufficientMemory, msg::kInsufficientMemory);
  }

  bool signalStart() {
    e_.ReportProgress(msg::kSendingSignal);
    if (parallel_) {
      if (pauses()) pause(256);
      if (e_.StopRequested) return false;
      if (!e_.SendBytes(kFetchFrame, sizeof kFetchFrame))
        return fail(err::kStationCheckSend, msg::kStationCheckSend);
    }
    if (e_.sink_) e_.sink_->onReceived(0, total_, 0.0);
    e_.ReportProgress(msg::kCopying);
    if (pauses()) pause(64);
    return true;
  }

  void reportRate(uint32_t received) {
    const uint32_t elapsed = elapsedSince(e_.clock_, start_);
    if (elapsed && e_.sink_)
      e_.sink_->onReceived(received, total_, transferRate(bitsInBlocks_, elapsed));
  }

  // Whole blocks, each acknowledged on a parallel port, then the one that holds the rest.
  bool receiveData() {
    start_ = e_.clock_.nowMs();
    {
      DataPhase dataPhase(t_);
      t_.usbPacketSize = block_;
      t_.commandSequence = t_.dataSequence = t_.readSequence = 0;
      uint32_t received = 0;
      uint32_t blocks = 0;
      while (total_ - received >= block_) {
        if (!receiveBlock()) return false;
        received += block_;
        bitsInBlocks_ += uint64_t{8} * block_;
        if (++blocks % kProgressEveryBlocks == 0) reportRate(received);
        if (parallel_ && !acknowledge()) return false;
      }
      if (total_ > received && !receiveRest(total_ - received)) return false;
    }
    reportRate(total_);
    buffer_.reset();
    return true;
  }

  bool receiveBlock() {
    if (e_.StopRequested) return false;
    if (!e_.ReceiveBulkBytes(buffer_.get(), block_))
      return fail(err::kPortNotStable, msg::kLptNotStable);
    return written(block_);
  }

  bool acknowledge() {
    if (e_.StopRequested) return false;
    return e_.SendBytes(&kBlockAck, 1) || fail(err::kPortNotStable, msg::kLptNotStable);
  }

  bool receiveRest(uint32_t rest) {
    if (!e_.ReceiveBytes(buffer_.get(), block_)) return fail(err::kFinalData, msg::kFinalData);
    return written(rest);
  }

  bool written(uint32_t length) {
    return received_.file().writeAll(buffer_.get(), length) ||
           fail(err::kInsufficientSpace, msg::kInsufficientSpace);
  }

  // The conversion reads the data through the open file, and writes its own target the same
  // way: complete or not at all. Otherwise the temporary file becomes the PC file.
  bool store() {
    if (converted()) {
      const std::string source = received_.reopenPath();
      return sc4_ ? e_.base_ConvertSC4ToWAV(source, pcPath_) != 0
                  : e_.base_ConvertVOCToWAV(source, pcPath_) != 0;
    }
    if (!received_.close()) return fail(err::kInsufficientSpace, msg::kInsufficientSpace);
    return received_.commit() || fail(err::kCreatePcFile, msg::kCreatePcFile);
  }

  TransferState& t_;
  const int memory_;
  const std::string& playerPath_;
  const std::string& pcPath_;
  const bool parallel_;
  ListedFile listed_;
  std::vector<uint8_t> request_;
  bool sc4_ = false;
  bool voc_ = false;
  TempFile received_;
  uint32_t total_ = 0;
  uint32_t block_ = 0;
  std::unique_ptr<uint8_t[]> buffer_;
  uint32_t start_ = 0;
  uint64_t bitsInBlocks_ = 0;
};

int PlayerEngine::base_CopyFromMemory(int memory, const std::string& playerPath,
                                      const std::string& pcPath) {
  return FileDownload(*this, memory, playerPath, pcPath).run();
}

}  // namespace plyrlink
