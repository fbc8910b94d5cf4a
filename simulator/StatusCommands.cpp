// The player's status and its settings: the status record, the volume label, the clock, key
// codes and system fonts.

#include <algorithm>
#include <cstdlib>
#include <string_view>

#include "Commands.h"
#include "FatVolume.h"

namespace plyrsim {

namespace {

constexpr uint8_t kAccepted = 0;
constexpr uint8_t kRefused = 1;
constexpr uint8_t kInvalid = 2;

// Flags of the status record.
constexpr uint8_t kRecordCardAbsent = 0x02;
constexpr uint8_t kRecordCardUnusable = 0x04;
constexpr uint8_t kRecordWriteProtected = 0x10;

constexpr size_t kFileNameField = 12;
constexpr size_t kMaxRecordName = 255;
constexpr size_t kMaxLabel = 11;
constexpr size_t kMaxKeyText = 1024;
// A system font larger than this is refused: the player has no room for it.
constexpr uint32_t kMaxFontBytes = 4u << 20;

// Firmware of "T37" players dated before this sends the status as a header and a record.
constexpr long kT37FixedFormDate = 20000312;

uint8_t recordFlags(const PlayerState& state) {
  uint8_t flags = 0;
  if (!state.cardPresent) flags |= kRecordCardAbsent;
  if (state.cardUnusable) flags |= kRecordCardUnusable;
  if (state.cardWriteProtected) flags |= kRecordWriteProtected;
  return flags;
}

// Collects the bytes of a system font after its frame was accepted.
class FontReceiver final : public DataPhase {
 public:
  FontReceiver(uint8_t code, uint32_t size) : size_(size) {
    font_.code = code;
    font_.bytes.reserve(size);
  }

  size_t take(const uint8_t* data, size_t length, Session& session) override {
    const size_t n = std::min<size_t>(length, size_ - font_.bytes.size());
    font_.bytes.insert(font_.bytes.end(), data, data + n);
    if (font_.bytes.size() == size_) {
      session.state.fonts.push_back(std::move(font_));
      done_ = true;
    }
    return n;
  }
  bool finished() const override { return done_; }

 private:
  PlayerState::SystemFont font_;
  uint32_t size_;
  bool done_ = false;
};

}  // namespace

uint8_t PlayerState::statusByte() const {
  uint8_t status = 0;
  if (disconnected) status |= 0x80;
  if (busy) status |= 0x40;
  if (memoryChanged) status |= 0x20;
  if (cardPresent) {
    status |= 0x04;
    if (cardWriteProtected) status |= 0x10;
  } else {
    status |= 0x02;
  }
  return status;
}

StatusForm statusFormOf(const ModelProfile& profile) {
  const std::string_view model = profile.model;
  if (model.starts_with("KLB")) return StatusForm::Variable;
  if (model.starts_with("T37") &&
      std::strtol(profile.date.c_str(), nullptr, 10) < kT37FixedFormDate)
    return StatusForm::Variable;
  if (model.starts_with("T37") || model.starts_with("QX-270") || model.starts_with("QX-RA"))
    return StatusForm::Fixed139;
  return StatusForm::Fixed141;
}

// 0x90 'S': play mode, order, card flags, volume, ECC flag and the current file name.
void playerStatus(const Request&, Session& session) {
  if (!session.profile.statusCommand) {
    session.reply(standardAck(0x90, kRefused));
    return;
  }
  const PlayerState& state = session.state;
  const StatusForm form = statusFormOf(session.profile);
  if (form == StatusForm::Variable) {
    const std::string_view name = std::string_view(state.currentFileName).substr(0, kMaxRecordName);
    std::vector<uint8_t> record = {state.playMode, state.playOrder, recordFlags(state),
                                   state.volume, 0x00};
    putBe16(record, static_cast<uint16_t>(name.size()));
    record.insert(record.end(), name.begin(), name.end());
    std::vector<uint8_t> header;
    putHeader(header, 6);
    header.insert(header.end(), {0x90, 'S'});
    putBe16(header, static_cast<uint16_t>(record.size()));
    header.push_back(kDot);
    // The host reads the header and the record separately: two replies.
    session.reply(std::move(header));
    session.reply(std::move(record));
    return;
  }
  const size_t length = form == StatusForm::Fixed139 ? 139 : 141;
  std::vector<uint8_t> reply;
  reply.reserve(length);
  putHeader(reply, static_cast<uint16_t>(length - 3));
  reply.insert(reply.end(), {0x90, 'S', state.playMode, state.playOrder, recordFlags(state),
                             state.volume, uint8_t{state.eccMode ? uint8_t{1} : uint8_t{0}}});
  const size_t nameLength = std::min(state.currentFileName.size(), kFileNameField);
  reply.insert(reply.end(), state.currentFileName.begin(),
               state.currentFileName.begin() + static_cast<std::ptrdiff_t>(nameLength));
  reply.resize(length - 1, 0);
  reply.push_back(kDot);
  session.reply(std::move(reply));
}

// 0x90 0x16 m label.
void setVolumeLabel(const Request& request, Session& session) {
  const auto body = request.body;
  const auto memory = body.size() >= 3 ? memoryOf(body[2]) : std::nullopt;
  FatVolume* volume = memory ? usableVolume(session, *memory) : nullptr;
  const size_t labelLength = body.size() >= 3 ? body.size() - 3 : 0;
  const bool locked = memory == Memory::Card && session.state.cardWriteProtected;
  if (volume == nullptr || locked || labelLength > kMaxLabel) {
    session.reply(standardAck(0x90, kRefused));
    return;
  }
  const std::string label(body.begin() + 3, body.end());
  session.reply(standardAck(0x90, volume->setLabel(label) == FatStatus::Ok ? kAccepted : kInvalid));
}

// 0xE2 0x00 year month weekday day hour minute second: the player's clock.
void setDateTime(const Request& request, Session& session) {
  const auto body = request.body;
  if (!session.profile.setsClock || body.size() != 10) {
    session.reply(statusReply(kInvalid));
    return;
  }
  PlayerState::ClockSetting clock;
  clock.year = readBe16(body, 2);
  clock.month = body[4];
  clock.weekday = body[5];
  clock.day = body[6];
  clock.hour = body[7];
  clock.minute = body[8];
  clock.second = body[9];
  const bool valid = clock.month >= 1 && clock.month <= 12 && clock.weekday <= 6 &&
                     clock.day >= 1 && clock.day <= 31 && clock.hour <= 23 && clock.minute <= 59 &&
                     clock.second <= 59;
  if (valid) session.state.clock = clock;
  session.reply(statusReply(valid ? kAccepted : kInvalid));
}

// 0x92 0x10 code parameter: the player answers a status, a value and a text.
void sendKey(const Request& request, Session& session) {
  const auto body = request.body;
  std::vector<uint8_t> reply;
  putHeader(reply, 6);
  if (body.size() != 5) {
    reply.insert(reply.end(), {kRefused, 0x00, 0x00, 0x00, kDot});
    session.reply(std::move(reply));
    return;
  }
  session.state.keys.push_back({readBe16(body, 2), body[4]});
  const std::string_view text = std::string_view(session.state.keyText).substr(0, kMaxKeyText);
  reply.insert(reply.end(), {kAccepted, session.state.keyValue});
  putBe16(reply, static_cast<uint16_t>(text.size()));
  reply.push_back(kDot);
  session.reply(std::move(reply));
  if (!text.empty()) session.reply(std::vector<uint8_t>(text.begin(), text.end()));
}

// 0x92 0x12 code size, then the font file's bytes.
void registerSystemFont(const Request& request, Session& session) {
  const auto body = request.body;
  const uint32_t size = body.size() == 7 ? readBe32(body, 3) : 0;
  if (body.size() != 7 || size > kMaxFontBytes) {
    session.reply(statusReply(kRefused));
    return;
  }
  session.reply(statusReply(kAccepted));
  if (size == 0) {
    session.state.fonts.push_back({body[2], {}});
    return;
  }
  session.dataPhase = std::make_unique<FontReceiver>(body[2], size);
}

}  // namespace plyrsim
