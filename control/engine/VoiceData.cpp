// Writing the voice coder's tables back into the internal memory of a QX-L player after a format
// erased them: a request, the table in 512-byte blocks each acknowledged with ':', then '.'.

#include <algorithm>
#include <cstdint>
#include <span>
#include <vector>

#include "PlayerEngine.h"
#include "VoiceTables.h"
#include "link/ErrorCodes.h"
#include "link/Frame.h"

namespace plyrlink {

namespace {
constexpr size_t kBlock = 512;
constexpr size_t kRequestLength = 9;
constexpr size_t kFinalReplyLength = 3;
constexpr uint32_t kVoiceTimeoutMs = 1500;
constexpr uint8_t kBlockAck = ':';

// What differs between the two tables: the frame, the progress texts and the error pairs.
struct VoiceTableTransfer {
  uint8_t kind;          // 'E' encoding, 'D' decoding
  int progress[3];       // P1, P2, P3
  int finalProgress;     // before the last block; 0: none
  ErrorPair blockSend;   // A1 / M1
  ErrorPair blockAck;    // A2 / M2
  ErrorPair blockWrong;  // A3 / M3
  ErrorPair lastSend;    // A4 / M4
  ErrorPair lastAck;     // A5 / M5
  ErrorPair lastWrong;   // A6 / M6
  ErrorPair finalReply;  // A7 / M7
  bool readyOnSuccess;
};

constexpr VoiceTableTransfer kEncoding = {'E',        {1098, 1099, 1100}, 1104,       {94, 1101},
                                          {70, 1102}, {23, 1103},         {96, 1105}, {75, 1106},
                                          {25, 1107}, {98, 1108},         false};
constexpr VoiceTableTransfer kDecoding = {'D',        {1085, 1086, 1087}, 0,          {93, 1090},
                                          {69, 1091}, {22, 1092},         {95, 1093}, {74, 1094},
                                          {24, 1095}, {97, 1097},         true};

constexpr ErrorPair kRequestFailed = {87, 1088};
constexpr ErrorPair kEchoFailed = {72, 1089};
constexpr ErrorPair kConfirmFailed = {3, 1075};
constexpr ErrorPair kFinalByteFailed = {90, 1096};

constexpr uint8_t kDisconnectedBit = 0x80;
constexpr uint8_t kBusyBit = 0x40;
constexpr uint8_t kChangedBit = 0x20;
}  // namespace

class VoiceTableWriter {
 public:
  VoiceTableWriter(PlayerEngine& engine, const VoiceTableTransfer& how,
                   std::span<const uint8_t> table)
      : e_(engine), how_(how), table_(table) {}

  int run() {
    e_.ApplyTimeout(e_.ConnectTimeout);
    e_.ReportProgress(how_.progress[0]);
    TransferState& t = e_.transferState();
    t.commandSequence = t.dataSequence = t.readSequence = 0;
    if (e_.LinkKind != kLinkUsb && !e_.CheckLink(kInternalMemory, 6)) return 0;

    e_.ApplyTimeout(kVoiceTimeoutMs);
    e_.ReportProgress(how_.progress[1]);
    if (e_.StopRequested) return 0;
    // The last two bytes count what follows: the table padded to whole blocks.
    const size_t padded = (table_.size() + kBlock - 1) / kBlock * kBlock;
    Frame frame{'V', how_.kind};
    frame.addBe16(static_cast<uint16_t>(padded));
    const std::vector<uint8_t>& request = frame.bytes();
    if (!e_.SendBytes(request.data(), request.size())) return fail(kRequestFailed);
    uint8_t echo[kRequestLength] = {};
    if (!e_.ReceiveBytes(echo, sizeof echo)) return fail(kEchoFailed);
    if (!std::equal(request.begin(), request.end(), echo)) return fail(kConfirmFailed);
    e_.ReportProgress(how_.progress[2]);

    const size_t fullBlocks = table_.size() / kBlock;
    for (size_t i = 0; i < fullBlocks; ++i) {
      if (e_.StopRequested) return 0;
      if (!sendBlock(table_.data() + i * kBlock, how_.blockSend, how_.blockAck, how_.blockWrong))
        return 0;
    }
    if (how_.finalProgress != 0) e_.ReportProgress(how_.finalProgress);
    if (e_.StopRequested) return 0;
    uint8_t last[kBlock] = {};
    std::copy(table_.begin() + static_cast<std::ptrdiff_t>(fullBlocks * kBlock), table_.end(),
              last);
    if (!sendBlock(last, how_.lastSend, how_.lastAck, how_.lastWrong)) return 0;

    if (e_.StopRequested) return 0;
    if (!e_.SendBytes(&kFrameEnd, 1)) return fail(kFinalByteFailed);
    uint8_t reply[kFinalReplyLength] = {};
    if (!e_.ReceiveBytes(reply, sizeof reply)) return fail(how_.finalReply);
    return verdict(reply[1]);
  }

 private:
  int fail(const ErrorPair& pair) {
    e_.ReportError(pair.code, pair.messageId);
    return 0;
  }

  bool sendBlock(const uint8_t* block, const ErrorPair& sendFailed, const ErrorPair& ackFailed,
                 const ErrorPair& wrongAck) {
    if (!e_.SendBytes(block, kBlock)) return fail(sendFailed);
    uint8_t ack = 0;
    if (!e_.ReceiveBytes(&ack, 1)) return fail(ackFailed);
    if (ack != kBlockAck) return fail(wrongAck);
    return true;
  }

  // The player's status byte after the table: bits it does not name still count as success.
  int verdict(uint8_t status) {
    if (status == 0) {
      if (how_.readyOnSuccess) e_.ReportProgress(msg::kReady);
      return 1;
    }
    if (status & kDisconnectedBit)
      return fail({err::kPlayerDisconnected, msg::kPlayerDisconnected});
    if (status & kBusyBit) return fail({err::kPlayerBusy, msg::kPlayerBusy});
    if (status & kChangedBit) return fail({err::kMemoryChanged, msg::kMemoryChanged});
    return 1;
  }

  PlayerEngine& e_;
  const VoiceTableTransfer& how_;
  std::span<const uint8_t> table_;
};

int PlayerEngine::WriteEncodingData() {
  return VoiceTableWriter(*this, kEncoding, encodingTable()).run();
}

int PlayerEngine::WriteDecodingData() {
  return VoiceTableWriter(*this, kDecoding, decodingTable()).run();
}

}  // namespace plyrlink
