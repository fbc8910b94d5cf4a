// What most commands share around their own frame: the link check on the parallel port, the
// player's status byte, and the fetch of the memory status after a command.

#include "PlayerEngine.h"
#include "link/ErrorCodes.h"
#include "link/Frame.h"

namespace plyrlink {

namespace {
constexpr int kLinkCheckAttempts = 3;
constexpr size_t kLinkCheckReplyLength = 7;
constexpr size_t kFetchReplyLength = 6;

constexpr uint8_t kDisconnectedBit = 0x80;
constexpr uint8_t kBusyBit = 0x40;
constexpr uint8_t kChangedBit = 0x20;
constexpr uint8_t kWriteProtectedBit = 0x10;
constexpr uint8_t kCardInPlaceBit = 0x04;
constexpr uint8_t kNoCardBit = 0x02;
}  // namespace

// Returns 1 on USB without sending anything. On the parallel port n is the length the caller's own
// request will announce, and the status byte of the reply decides the result.
int PlayerEngine::CheckLink(int memory, uint8_t n) {
  if (LinkKind == kLinkUsb) return 1;
  if (process_.playerVersion.empty() || !Connected || StopRequested) return 0;

  const int wasQuiet = Quiet;
  Quiet = 1;
  const uint32_t timeout = traits().linkCheckTimeoutMs;
  link_.transfer.currentTimeout = timeout;
  clock_.sleepMs(300);
  port_.setTransportTimeout(timeout);
  clock_.sleepMs(300);

  // The length field, 0x0004, counts the bytes after it: ':', 'L', n and '.'.
  const uint8_t check[] = {'#', 0x00, 0x04, ':', 'L', n, '.'};
  uint8_t reply[kLinkCheckReplyLength] = {};
  bool answered = false;
  for (int attempt = 0; attempt < kLinkCheckAttempts && !StopRequested; ++attempt) {
    // Link kind and port are tested anew before each attempt, and Quiet is put back on this way
    // out too.
    if (LinkKind == kLinkUsb || PortHandle == kInvalidPort) {
      Quiet = wasQuiet;
      return 0;
    }
    if (SendBytes(check, sizeof check) && ReceiveBytes(reply, sizeof reply)) {
      answered = true;
      break;
    }
    if (model.pausesBetweenSteps) clock_.sleepMs(300);
  }
  // Restored before any ReportError below, so those errors are reported under the caller's
  // setting.
  Quiet = wasQuiet;
  if (!answered) {
    ReportError(err::kCannotConnect, msg::kUnableToConnect);
    return 0;
  }
  const uint8_t status = reply[4];
  if (!asksStatusBeforeListing()) WriteProtected = (status & kWriteProtectedBit) != 0;
  if (reply[0] != check[0] || reply[1] != check[1] || reply[2] != check[2] ||
      reply[3] != check[3]) {
    ReportError(err::kCannotConnect, msg::kUnableToConnect);
    return 0;
  }
  return CheckMemoryStatus(memory, status);
}

// The first matching bit from the top decides, so a disconnected player that is also busy is
// reported as disconnected only. For the card, 0x12 (write-protected and no card) returns 1 while
// 0x02 alone is an error; for the internal memory 0x02 passes.
int PlayerEngine::CheckMemoryStatus(int memory, uint8_t status) {
  const bool card = memory == kCardMemory;
  if (status & kDisconnectedBit) {
    ReportError(err::kPlayerDisconnected, msg::kPlayerDisconnected);
    return 0;
  }
  if (status & kBusyBit) {
    ReportError(err::kPlayerBusy, msg::kPlayerBusy);
    return 0;
  }
  if (status & kChangedBit) {
    ReportError(err::kMemoryChanged, msg::kMemoryChanged);
    return 0;
  }
  // A card in place, write-protected or not, outweighs the no-card bit.
  if (card && (status & (kWriteProtectedBit | kCardInPlaceBit))) return 1;
  if (card && (status & kNoCardBit)) {
    ReportError(err::kNoCard, msg::kNoCard);
    return 0;
  }
  return 1;
}

int PlayerEngine::StartCommand(int memory, uint8_t n) {
  TransferState& t = link_.transfer;
  // The sequence counters restart with every command, on USB as well, where the link check is
  // skipped.
  t.commandSequence = t.dataSequence = t.readSequence = 0;
  return LinkKind == kLinkUsb || CheckLink(memory, n);
}

int PlayerEngine::FetchStatus(int memory) {
  uint8_t status = 0;
  return FetchStatusAfter(memory, 0, status);
}

// status is written only after the reply has echoed the fetch frame; on an earlier failure the
// caller's value stays.
int PlayerEngine::FetchStatusAfter(int memory, uint32_t settleMs, uint8_t& status) {
  if (StopRequested) return 0;
  if (!SendBytes(kFetchFrame, sizeof kFetchFrame)) {
    ReportError(err::kUnableToExecute, msg::kUnableToExecute);
    return 0;
  }
  if (model.pausesBetweenSteps) clock_.sleepMs(64);
  // The wait grows by 1 ms per byte of the last root listing: a rootLength of 3200 gives 5200 ms.
  if (traits().slowDirectory) clock_.sleepMs(listing(memory).rootLength + 2000);
  if (settleMs != 0) clock_.sleepMs(settleMs);
  uint8_t reply[kFetchReplyLength] = {};
  if (!ReceiveBytes(reply, sizeof reply) || reply[0] != kFetchFrame[0] ||
      reply[1] != kFetchFrame[1] || reply[2] != kFetchFrame[2] || reply[3] != kFetchFrame[3]) {
    ReportError(err::kNoAck, msg::kCannotReceiveAck);
    return 0;
  }
  status = reply[4];
  // A status other than zero is judged by its bits alone, without the closing byte, and can still
  // succeed, as 0x04 does.
  if (status != 0) return CheckMemoryStatus(memory, status);
  if (reply[5] != kFrameEnd) {
    ReportError(err::kNoAck, msg::kCannotReceiveAck);
    return 0;
  }
  if (model.pausesBetweenSteps) clock_.sleepMs(256);
  return 1;
}

}  // namespace plyrlink
