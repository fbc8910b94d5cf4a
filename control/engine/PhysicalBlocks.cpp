// Raw pages of a memory (512 data bytes and 16 spare bytes) read and written by physical number.

#include <algorithm>
#include <cstdint>
#include <vector>

#include "PlayerEngine.h"
#include "RequestStep.h"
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
uint8_t blockMemoryByte(int memory) { return memory == kCardMemory ? 's' : 'm'; }

std::vector<uint8_t> blockRequest(int memory, uint8_t command, uint32_t block) {
  Frame frame;
  frame.add(blockMemoryByte(memory)).add(command).addBe32(block);
  return frame.bytes();
}

// Block requests and their data go in ordinary packets.
constexpr SendHow kPlainSend{.largePackets = false};

// The block request and the player's echo of it; false when either failed (reported) or a stop
// came first.
bool blockRequestEchoed(PlayerEngine& e, const std::vector<uint8_t>& request, Failure sendFailure,
                        Failure echoFailure) {
  RequestStep step(e, request);
  if (!step.send(sendFailure, kPlainSend)) return false;
  if (e.model.pausesBetweenSteps) e.clock().sleepMs(kRequestPauseMs);
  return step.receive(kRequestLength, echoFailure) &&
         step.require(step.echoed(), {err::kConfirm, msg::kConfirm});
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
  const std::vector<uint8_t> request = blockRequest(memory, 'R', block);
  if (!blockRequestEchoed(*this, request, {err::kBlockRequest, msg::kReadBlockRequest},
                          {err::kReadBlockAck, msg::kReadBlockAck}))
    return 0;

  const std::vector<uint8_t> fetch(std::begin(kFetchFrame), std::end(kFetchFrame));
  RequestStep data(*this, fetch);
  if (!data.send({err::kBlockRequest, msg::kReadBlockRequest}, kPlainSend)) return 0;
  if (model.pausesBetweenSteps) clock_.sleepMs(kRequestPauseMs);
  if (!data.receive(kPageBytes + 1, {err::kReadBlock, msg::kReadBlock})) return 0;
  if (!data.require(data.reply()[kPageBytes] == kFrameEnd,
                    {err::kReadBlockEnd, msg::kReadBlockEnd}))
    return 0;
  page.assign(data.reply().begin(), data.reply().begin() + kPageBytes);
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
  const std::vector<uint8_t> request = blockRequest(memory, 'W', block);
  if (!blockRequestEchoed(*this, request, {err::kWriteBlockRequest, msg::kWriteBlockRequest},
                          {err::kWriteBlockAck, msg::kWriteBlockAck}))
    return 0;

  std::vector<uint8_t> data(page);
  data.push_back(kFrameEnd);
  RequestStep write(*this, data);
  if (!write.send({err::kWriteBlock, msg::kWriteBlock}, kPlainSend)) return 0;
  if (model.pausesBetweenSteps) clock_.sleepMs(kWritePauseMs);
  if (!write.receive(kWriteReplyLength, {err::kWriteBlockEnd, msg::kWriteBlockEnd})) return 0;
  return write.require(write.reply()[4] == 0, {err::kSuspiciousEnding, msg::kSuspiciousEnding});
}

}  // namespace plyrlink
