// Listing a directory of the player into the stored FileList of its memory.

#include <algorithm>
#include <functional>
#include <new>
#include <vector>

#include "PlayerEngine.h"
#include "TrimBlanks.h"
#include "link/ByteOrder.h"
#include "link/ErrorCodes.h"
#include "link/Frame.h"

namespace plyrlink {

namespace {
constexpr size_t kListingReplyLength = 9;
constexpr uint32_t kSpaceFieldsLength = 8;
constexpr size_t kBufferSlack = 128;
constexpr size_t kMaxPathLength = 255;
// A player that keeps answering with zeros only is given this many fresh starts, then the
// listing fails.
constexpr int kListingRestarts = 3;

bool allZero(const uint8_t* bytes, size_t length) {
  return std::all_of(bytes, bytes + length, [](uint8_t b) { return b == 0; });
}

// The listing reply echoes '#', ':', the memory letter and the command of its request.
bool echoesRequest(const uint8_t* reply, const uint8_t* request) {
  return reply[0] == request[0] && reply[3] == request[3] && reply[4] == request[4] &&
         reply[5] == request[5];
}

// The data buffer of one listing pass. Once it exists the link is back in command phase on every
// way out of the pass.
class ListingBuffer {
 public:
  explicit ListingBuffer(TransferState& t) : t_(t) {}
  ~ListingBuffer() {
    if (allocated_) t_.usbCommandPhase = true;
  }
  ListingBuffer(const ListingBuffer&) = delete;
  ListingBuffer& operator=(const ListingBuffer&) = delete;

  bool allocate(size_t length) {
    try {
      bytes_.assign(length, 0);
    } catch (const std::bad_alloc&) {
      return false;
    }
    allocated_ = true;
    return true;
  }
  uint8_t* data() { return bytes_.data(); }

 private:
  TransferState& t_;
  std::vector<uint8_t> bytes_;
  bool allocated_ = false;
};

// How a root and a path listing differ once the request is sent: what they do between the fetch
// frame and the data (their pauses), and whether data of zeros only starts the listing over
// (the root listing's does).
struct ListingPass {
  std::function<void()> beforeData;
  bool zeroDataRestarts;
};

// Receives the player's answer to a listing request and the listing data it announces; length
// is the data's length without its closing '.'. restart is set when the player answered with
// zeros only.
int receiveListing(PlayerEngine& engine, const uint8_t* request, const ListingPass& pass,
                   ListingBuffer& data, uint32_t& length, bool& restart) {
  uint8_t reply[kListingReplyLength];
  if (!engine.ReceiveBytes(reply, sizeof reply)) {
    engine.ReportError(err::kPortNotStable, msg::kLptNotStable);
    return 0;
  }
  if (allZero(reply, sizeof reply)) {
    restart = true;
    return 0;
  }
  if (!echoesRequest(reply, request)) {
    engine.ReportError(err::kFileInfo, msg::kNoFileInfo);
    return 0;
  }
  length = getBe16(reply + 6);
  if (!data.allocate(length + kBufferSlack)) {
    engine.ReportError(err::kInsufficientMemory, msg::kInsufficientMemory);
    return 0;
  }
  engine.ReportProgress(msg::kReceivingFileInfo);
  if (!engine.SendBytes(kFetchFrame, sizeof kFetchFrame)) {
    engine.ReportError(err::kFileInfo, msg::kNoFileInfo);
    return 0;
  }
  pass.beforeData();
  if (!engine.ReceiveBulkBytes(data.data(), length + 1)) {
    engine.ReportError(err::kFileInfoReply, msg::kNoFileInfo);
    return 0;
  }
  if (pass.zeroDataRestarts && allZero(data.data(), length + 1)) {
    restart = true;
    return 0;
  }
  // The data must end with '.' and hold at least the two space figures.
  if (data.data()[length] != kFrameEnd || length < kSpaceFieldsLength) {
    engine.ReportError(err::kIllegalFileInfo, msg::kIllegalFileInfo);
    return 0;
  }
  return 1;
}
}  // namespace

int PlayerEngine::base_ListRootDir(int memory) {
  for (int pass = 0; pass <= kListingRestarts; ++pass) {
    bool restart = false;
    const int result = listRootOnce(memory, restart);
    if (!restart) return result;
  }
  ReportError(err::kFileInfo, msg::kNoFileInfo);
  return 0;
}

int PlayerEngine::listRootOnce(int memory, bool& restart) {
  restart = false;
  FileList& list = fileList(memory);
  if (asksStatusBeforeListing() && memory == kInternalMemory) {
    if (!base_GetPlayerStatus()) return 0;
    clock_.sleepMs(200);
  } else if (memory == kCardMemory && process_.cardUnusable) {
    ReportError(err::kCardUnusable, msg::kCardUnusable);
    return 0;
  }
  TransferState& t = link_.transfer;
  if (!StartCommand(memory, 4)) return 0;
  ReportProgress(msg::kRequestFileInfo);

  const uint8_t request[] = {'#', 0x00, 0x04, ':', memoryByte(memory), 'G', '.'};
  if (!SendBytes(request, sizeof request)) {
    ReportError(err::kFileInfo, msg::kNoFileInfo);
    return 0;
  }
  const bool slowDirectory = traits().slowDirectory;
  if (slowDirectory) clock_.sleepMs(30 * static_cast<uint32_t>(std::max(list.count, 0)) + 1000);
  list.count = 0;
  const auto beforeData = [&] {
    if (slowDirectory) clock_.sleepMs(2000);
    clock_.sleepMs(128);
  };
  ListingBuffer data(t);
  uint32_t length = 0;
  if (!receiveListing(*this, request, {beforeData, true}, data, length, restart)) return 0;
  listing(memory).rootLength = length - kSpaceFieldsLength;
  ParseFileList(list, data.data(), length);
  AtRoot = 1;
  CurrentDir.assign(1, '\\');
  if (model.pausesBetweenSteps) clock_.sleepMs(2000);
  if (slowDirectory) clock_.sleepMs(30 * static_cast<uint32_t>(list.count) + 1000);
  ReportProgress(msg::kReady);
  return 1;
}

int PlayerEngine::base_ListSubDir(int memory, const std::string& path) {
  // No directory path of the player is longer; a cut one would name another directory.
  if (path.size() > kMaxPathLength) {
    ReportError(err::kFileInfo, msg::kNoFileInfo);
    return 0;
  }
  if (model.changesDirectory) {
    if (!base_GetPlayerStatus()) return 0;
    if (!base_ChangeDir(memory, path)) return 0;
    int result;
    {
      StatusRequestSkipped noStatus(*this);
      result = base_ListRootDir(memory);
    }
    CurrentDir = path;
    return result;
  }
  if (!model.listsByPath || path == "\\") return base_ListRootDir(memory);
  for (int pass = 0; pass <= kListingRestarts; ++pass) {
    bool restart = false;
    const int result = listSubOnce(memory, path, restart);
    if (!restart) return result;
  }
  ReportError(err::kFileInfo, msg::kNoFileInfo);
  return 0;
}

int PlayerEngine::listSubOnce(int memory, const std::string& path, bool& restart) {
  restart = false;
  FileList& list = fileList(memory);
  Frame frame;
  frame.add(memoryByte(memory)).add(uint8_t{'g'}).add(path);
  const std::vector<uint8_t>& request = frame.bytes();
  if (memory == kCardMemory && process_.cardUnusable) {
    ReportError(err::kCardUnusable, msg::kCardUnusable);
    return 0;
  }
  ApplyTimeout(ConnectTimeout);
  TransferState& t = link_.transfer;
  if (!StartCommand(memory, static_cast<uint8_t>(path.size() + 4))) return 0;

  list.count = 0;
  ReportProgress(msg::kRequestFileInfo);
  if (traits().link.usbLargePackets) t.usbLargePackets = true;
  const ModelTraits& player = traits();
  if (player.subListingRequestPauseMs) clock_.sleepMs(player.subListingRequestPauseMs);
  const int sent = SendBytes(request.data(), request.size());
  t.usbLargePackets = false;
  if (!sent) {
    ReportError(err::kFileInfo, msg::kNoFileInfo);
    return 0;
  }
  if (player.replyPauseMs) clock_.sleepMs(player.replyPauseMs);
  const auto beforeData = [&] {
    if (model.pausesBetweenSteps) clock_.sleepMs(10);
    if (player.subListingDataPauseMs) clock_.sleepMs(player.subListingDataPauseMs);
    list.count = 0;
  };
  ListingBuffer data(t);
  uint32_t length = 0;
  if (!receiveListing(*this, request.data(), {beforeData, false}, data, length, restart)) return 0;
  ParseFileList(list, data.data(), length);
  AtRoot = 0;
  CurrentDir = path;
  if (model.pausesBetweenSteps) clock_.sleepMs(1000);
  if (player.slowDirectory) clock_.sleepMs(30 * static_cast<uint32_t>(list.count) + 1000);
  ReportProgress(msg::kReady);
  return 1;
}

int PlayerEngine::base_ListDir(int memory, const std::string& path) {
  std::string trimmed = path;
  TrimBlanks(trimmed);
  if (trimmed.empty() || trimmed == "\\") return base_ListRootDir(memory);
  return base_ListSubDir(memory, trimmed);
}

int PlayerEngine::RefreshCurrentDir(int memory) {
  if (AtRoot == 0 && model.listsByPath) return base_ListSubDir(memory, CurrentDir);
  return base_ListRootDir(memory);
}

int PlayerEngine::RefreshRootDir(int memory) {
  StatusRequestSkipped noStatus(*this);
  return base_ListRootDir(memory);
}

}  // namespace plyrlink
