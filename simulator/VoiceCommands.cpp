// 'V' 'E' and 'V' 'D': the voice coder's tables, in 512-byte blocks each acknowledged with ':',
// closed by '.' and answered with a status.

#include <algorithm>
#include <memory>

#include "Commands.h"

namespace plyrsim {

namespace {
constexpr size_t kCountOffset = 2;
constexpr size_t kVoiceBody = 4;
constexpr size_t kBlock = 512;
// The largest table the player's voice coder area holds.
constexpr size_t kLargestTable = 0x4000;

class VoiceTableReceiver final : public DataPhase {
 public:
  VoiceTableReceiver(std::vector<uint8_t>& target, size_t expected)
      : target_(target), expected_(expected) {
    target_.clear();
  }

  size_t take(const uint8_t* data, size_t length, Session& session) override {
    if (target_.size() == expected_) {
      closed_ = true;
      if (data[0] == kDot) session.reply({kColon, session.state.voiceTableStatus, kDot});
      // On USB the closing byte comes in a transfer of its own: the rest of it is padding.
      return session.link == Link::Usb ? length : 1;
    }
    const size_t used = std::min(length, kBlock - inBlock_);
    target_.insert(target_.end(), data, data + used);
    inBlock_ += used;
    if (inBlock_ == kBlock) {
      inBlock_ = 0;
      acknowledge(session, static_cast<int>(target_.size() / kBlock) - 1);
    }
    return used;
  }
  bool finished() const override { return closed_; }

 private:
  void acknowledge(Session& session, int block) {
    const PlayerState& state = session.state;
    if (block != state.voiceAckReplacedAt) {
      session.reply({kColon});
    } else if (state.voiceAckReplacement != 0) {
      session.reply({state.voiceAckReplacement});
    }
  }

  std::vector<uint8_t>& target_;
  size_t expected_;
  size_t inBlock_ = 0;
  bool closed_ = false;
};
}  // namespace

void writeVoiceTable(const Request& request, Session& session) {
  if (request.body.size() != kVoiceBody) return;
  const size_t expected = readBe16(request.body, kCountOffset);
  if (expected == 0 || expected % kBlock != 0 || expected > kLargestTable) return;
  session.reply({request.frame.begin(), request.frame.end()});
  std::vector<uint8_t>& target =
      request.body[1] == 'E' ? session.state.encodingTable : session.state.decodingTable;
  session.dataPhase = std::make_unique<VoiceTableReceiver>(target, expected);
}

}  // namespace plyrsim
