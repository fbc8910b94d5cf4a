// Raw pages of a memory (512 data bytes and 16 spare bytes) read and written by physical number.

#include <algorithm>
#include <cstdint>
#include <vector>

#include "PlayerEngine.h"
#include "link/ErrorCodes.h"
#include "link/Frame.h"

namespace plyrlink {

namespace {
constexpr size_t kPageBytes = 528;
constexpr size_t kRequestLength = 11;
constexpr size_t kWriteReplyLength = 6;
constexpr uint32_t kRequestPauseMs = 64;
constexpr uint32_t kWritePauseMs = 256;
constexpr const char* kFirstRelease = "1.0.0.0";

// Block commands name the memory in lower case.
uint8_t blockMemoryByte(int memory) { return memory == 1 ? 's' : 'm'; }

std::vector<uint8_t> blockRequest(int memory, uint8_t command, uint32_t block) {
  Frame frame;
  frame.add(blockMemoryByte(memory)).add(command).addBe32(block);
  return frame.bytes();
}

// Only players that know the block commands, past their first release, get them; the others are
// left alone.
bool skipsBlockCommands(const ProcessState& p, const ModelTraits& player) {
  return p.playerVersion == kFirstRelease || p.stationVersion == kFirstRelease ||
         !player.knowsBlockCommands;
}
}  // namespace

int PlayerEngine::base_ReadPhysicalBlock(int memory, uint32_t block, std::vector<uint8_t>& page) {
  if (skipsBlockCommands(process_, traits())) return 1;
  ApplyTimeout(ConnectTimeout);
  ReportProgress(msg::kReadingBlock);
  if (!StartCommand(memory, 8)) return 0;

  ApplyTimeout(ReadTimeout);
  if (StopRequested) return 0;
  const std::vector<uint8_t> request = blockRequest(memory, 'R', block);
  if (!SendBytes(request.data(), request.size())) {
    ReportError(err::kBlockRequest, msg::kReadBlockRequest);
    return 0;
  }
  if (model.pausesBetweenSteps) clock_.sleepMs(kRequestPauseMs);
  uint8_t echo[kRequestLength] = {};
  if (!ReceiveBytes(echo, sizeof echo)) {
    ReportError(err::kReadBlockAck, msg::kReadBlockAck);
    return 0;
  }
  if (!std::equal(request.begin(), request.end(), echo)) {
    ReportError(err::kConfirm, msg::kConfirm);
    return 0;
  }

  if (StopRequested) return 0;
  if (!SendBytes(kFetchFrame, sizeof kFetchFrame)) {
    ReportError(err::kBlockRequest, msg::kReadBlockRequest);
    return 0;
  }
  if (model.pausesBetweenSteps) clock_.sleepMs(kRequestPauseMs);
  std::vector<uint8_t> data(kPageBytes + 1);
  if (!ReceiveBytes(data.data(), data.size())) {
    ReportError(err::kReadBlock, msg::kReadBlock);
    return 0;
  }
  if (data[kPageBytes] != kFrameEnd) {
    ReportError(err::kReadBlockEnd, msg::kReadBlockEnd);
    return 0;
  }
  data.resize(kPageBytes);
  page = std::move(data);
  return 1;
}

int PlayerEngine::base_WritePhysicalBlock(int memory, uint32_t block,
                                          const std::vector<uint8_t>& page) {
  if (skipsBlockCommands(process_, traits())) return 1;
  // A page is exactly 528 bytes; anything else would put the player's data phase out of step.
  if (page.size() != kPageBytes) {
    ReportError(err::kWriteBlock, msg::kWriteBlock);
    return 0;
  }
  ApplyTimeout(ConnectTimeout);
  ReportProgress(msg::kWritingBlock);
  if (!StartCommand(memory, 8)) return 0;

  ApplyTimeout(WriteTimeout);
  if (StopRequested) return 0;
  const std::vector<uint8_t> request = blockRequest(memory, 'W', block);
  if (!SendBytes(request.data(), request.size())) {
    ReportError(err::kWriteBlockRequest, msg::kWriteBlockRequest);
    return 0;
  }
  if (model.pausesBetweenSteps) clock_.sleepMs(kRequestPauseMs);
  uint8_t echo[kRequestLength] = {};
  if (!ReceiveBytes(echo, sizeof echo)) {
    ReportError(err::kWriteBlockAck, msg::kWriteBlockAck);
    return 0;
  }
  if (!std::equal(request.begin(), request.end(), echo)) {
    ReportError(err::kConfirm, msg::kConfirm);
    return 0;
  }

  if (StopRequested) return 0;
  std::vector<uint8_t> data(page);
  data.push_back(kFrameEnd);
  if (!SendBytes(data.data(), data.size())) {
    ReportError(err::kWriteBlock, msg::kWriteBlock);
    return 0;
  }
  if (model.pausesBetweenSteps) clock_.sleepMs(kWritePauseMs);
  uint8_t reply[kWriteReplyLength] = {};
  if (!ReceiveBytes(reply, sizeof reply)) {
    ReportError(err::kWriteBlockEnd, msg::kWriteBlockEnd);
    return 0;
  }
  if (reply[4] != 0) {
    ReportError(err::kSuspiciousEnding, msg::kSuspiciousEnding);
    return 0;
  }
  return 1;
}

}  // namespace plyrlink
