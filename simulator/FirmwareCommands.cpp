// 'U' 'P': a firmware image announced in 64-byte units, then its bytes as raw data.

#include <algorithm>
#include <memory>

#include "Commands.h"

namespace plyrsim {

namespace {
constexpr size_t kCountOffset = 2;
constexpr size_t kUpgradeBody = 4;
constexpr size_t kCountUnit = 64;
constexpr uint8_t kGoOn = 0;
constexpr uint8_t kRefused = 1;

// Keeps the image as it arrives. The host's last chunk may end before the announced units do
// (the count is rounded up), so whatever came is kept even when the phase is abandoned.
class FirmwareReceiver final : public DataPhase {
 public:
  explicit FirmwareReceiver(size_t expected) : expected_(expected) {}

  size_t take(const uint8_t* data, size_t length, Session& session) override {
    std::vector<uint8_t>& image = session.state.firmware;
    const size_t used = std::min(length, expected_ - got_);
    image.insert(image.end(), data, data + used);
    got_ += used;
    return used;
  }
  bool finished() const override { return got_ == expected_; }

 private:
  size_t expected_;
  size_t got_ = 0;
};
}  // namespace

void firmwareUpgrade(const Request& request, Session& session) {
  if (request.body.size() != kUpgradeBody) return;
  const size_t expected = size_t{readBe16(request.body, kCountOffset)} * kCountUnit;
  const bool goOn = !session.state.refusesFirmware && expected > 0;
  std::vector<uint8_t> reply;
  putHeader(reply, 5);
  reply.push_back('U');
  reply.push_back('P');
  reply.push_back(goOn ? kGoOn : kRefused);
  reply.push_back(kDot);
  session.reply(std::move(reply));
  if (!goOn) return;
  session.state.firmware.clear();
  session.dataPhase = std::make_unique<FirmwareReceiver>(expected);
}

}  // namespace plyrsim
