// Files sent to the player: the two forms of file information, their replies, and the data phase
// that follows (plain bytes, or sectors with their SmartMedia ECC), ending in a new file.

#include <algorithm>
#include <bit>
#include <cstring>
#include <string>
#include <utility>

#include "Commands.h"
#include "FatVolume.h"

namespace plyrsim {

namespace {

// Status of the reply to file information.
constexpr uint8_t kAccepted = 0;
constexpr uint8_t kSizeDiffers = 1;
constexpr uint8_t kNoRoom = 2;
constexpr uint8_t kExists = 3;
constexpr uint8_t kCannotStore = 4;

constexpr uint8_t kBlockTaken = ':';
constexpr uint8_t kBlockRefused = 'N';
constexpr uint8_t kClosingByte = ':';
constexpr uint8_t kExistsMark = '?';
constexpr uint8_t kDockCheck[] = {':', 'D', '.'};

constexpr size_t kSectorData = 512;
constexpr size_t kParallelSector = kSectorData + 6;  // data and ECC
constexpr size_t kUsbSector = kParallelSector + 58;  // zeros fill the sector to 576 bytes on USB

// Offsets in the command bytes of the new form.
constexpr size_t kNewDate = 5;
constexpr size_t kNewTime = 7;
constexpr size_t kNewSize = 9;
constexpr size_t kNewNameLength = 15;
constexpr size_t kNewName = 16;

constexpr auto kParity = [] {
  std::array<uint8_t, 256> table{};
  for (unsigned i = 0; i < table.size(); ++i) table[i] = static_cast<uint8_t>(std::popcount(i) & 1);
  return table;
}();

// How the data phase of one upload runs.
struct UploadPlan {
  uint32_t total = 0;  // file bytes announced
  uint32_t blockSize = 512;
  bool ecc = false;        // sectors with their ECC instead of plain bytes
  bool ackBlocks = false;  // one byte answers every whole block
  bool dockCheck = false;  // ":D." may come before the data
  bool endByte = false;    // '.' may follow the data; on a parallel link one byte answers it
  std::string partialKey;  // where the player notes an upload that ends early
};

// Takes the data of one upload and writes the file as it comes.
class UploadReceiver final : public DataPhase {
 public:
  UploadReceiver(const UploadPlan& plan, FatFileWriter writer, Session& session)
      : plan_(plan),
        writer_(std::move(writer)),
        sectorWire_(session.link == Link::Usb ? kUsbSector : kParallelSector),
        sectorsTotal_((plan.total + kSectorData - 1) / kSectorData),
        unit_(plan.ecc ? plan.blockSize / kSectorData * sectorWire_ : plan.blockSize) {
    if (plan.dockCheck) {
      stage_ = Stage::DockCheck;
    } else {
      enterData(session);
    }
  }

  size_t take(const uint8_t* data, size_t length, Session& session) override {
    size_t used = 0;
    while (used < length && stage_ != Stage::Done) {
      const size_t before = used;
      const Stage was = stage_;
      switch (stage_) {
        case Stage::DockCheck:
          used += takeDockCheck(data + used, length - used, session);
          // The check comes in a USB transfer of its own: the rest of it is padding.
          if (checked_ && session.link == Link::Usb) return length;
          break;
        case Stage::Data:
          used += takeData(data + used, length - used, session);
          break;
        case Stage::EndByte:
          used += takeEndByte(data[used], session);
          break;
        case Stage::Done:
          break;
      }
      if (used == before && stage_ == was) break;  // nothing moved: never spin
    }
    return used;
  }

  bool finished() const override { return stage_ == Stage::Done; }

  // The file goes; the player remembers how much of it came.
  void abandon(Session& session) override {
    if (!writer_.isOpen()) return;
    writer_.discard();
    if (!plan_.partialKey.empty())
      session.state.partialUploads[plan_.partialKey] = {plan_.total, received_};
  }

 private:
  enum class Stage { DockCheck, Data, EndByte, Done };

  size_t takeDockCheck(const uint8_t* data, size_t length, Session& session) {
    size_t used = 0;
    while (used < length && held_ < sizeof kDockCheck) {
      if (data[used] != kDockCheck[held_]) {
        // No check after all: what was held is the start of the file.
        enterData(session);
        const size_t held = std::exchange(held_, 0);
        for (size_t at = 0; at < held && stage_ == Stage::Data;)
          at += takeData(kDockCheck + at, held - at, session);
        return used;
      }
      ++held_;
      ++used;
    }
    if (held_ == sizeof kDockCheck) {
      session.reply(std::vector<uint8_t>(std::begin(kDockCheck), std::end(kDockCheck)));
      checked_ = true;
      enterData(session);
    }
    return used;
  }

  void enterData(Session& session) {
    stage_ = Stage::Data;
    if (plan_.total == 0) dataDone(session);  // an empty file is complete at once
  }

  size_t takeData(const uint8_t* data, size_t length, Session& session) {
    return plan_.ecc ? takeSectors(data, length, session) : takePlain(data, length, session);
  }

  size_t takePlain(const uint8_t* data, size_t length, Session& session) {
    const size_t n = std::min({length, size_t{plan_.total - received_}, unit_ - inBlock_});
    store(data, n, session);
    received_ += static_cast<uint32_t>(n);
    inBlock_ += n;
    // The file is kept before the last block is answered, so the answer tells whether it was.
    if (received_ == plan_.total && stage_ == Stage::Data) dataDone(session);
    if (inBlock_ == unit_) blockDone(session);
    return n;
  }

  size_t takeSectors(const uint8_t* data, size_t length, Session& session) {
    size_t used = 0;
    while (used < length && stage_ == Stage::Data) {
      if (sectorFill_ == 0 && length - used >= sectorWire_) {
        sector(data + used, session);  // whole in the input: checked where it lies
        used += sectorWire_;
        continue;
      }
      const size_t n = std::min(sectorWire_ - sectorFill_, length - used);
      std::memcpy(sectorBuffer_.data() + sectorFill_, data + used, n);
      sectorFill_ += n;
      used += n;
      if (sectorFill_ == sectorWire_) {
        sectorFill_ = 0;
        sector(sectorBuffer_.data(), session);
      }
    }
    return used;
  }

  // One sector: 512 data bytes, the ECC of each half, on USB zeros up to 576 bytes.
  void sector(const uint8_t* wire, Session& session) {
    const bool intact = smartMediaEcc(wire) == std::array{wire[512], wire[513], wire[514]} &&
                        smartMediaEcc(wire + 256) == std::array{wire[515], wire[516], wire[517]};
    if (!intact && !refused_) {
      ++session.state.eccRefusals;
      refuse();
    }
    // The last sector was completed with '.' and zeros: only the announced bytes count.
    const size_t keep = std::min(kSectorData, size_t{plan_.total - received_});
    store(wire, keep, session);
    received_ += static_cast<uint32_t>(keep);
    ++sectorsDone_;
    inBlock_ += sectorWire_;
    if (sectorsDone_ == sectorsTotal_ && stage_ == Stage::Data) dataDone(session);
    if (inBlock_ == unit_) blockDone(session);
  }

  void store(const uint8_t* data, size_t length, Session&) {
    if (refused_ || length == 0) return;
    if (writer_.write(data, length) != FatStatus::Ok) refuse();
  }

  void refuse() {
    refused_ = true;
    if (writer_.isOpen()) writer_.discard();
  }

  void blockDone(Session& session) {
    inBlock_ = 0;
    if (!plan_.ackBlocks) return;
    session.reply({refused_ ? kBlockRefused : kBlockTaken});
    if (refused_) stage_ = Stage::Done;  // the host gives up on a refused block
  }

  // All the data came: the file is kept. When its memory cannot keep it, the player takes no more
  // bytes, so the host's write fails as it does when a player stops acknowledging.
  void dataDone(Session& session) {
    if (!refused_ && writer_.close() != FatStatus::Ok) {
      refused_ = true;
      session.refusing = true;
    }
    stage_ = plan_.endByte ? Stage::EndByte : Stage::Done;
  }

  size_t takeEndByte(uint8_t byte, Session& session) {
    stage_ = Stage::Done;
    if (byte != kDot) return 0;  // no end byte: the byte belongs to the next command
    // The host may not read it: the next command drops it then.
    if (session.link == Link::Parallel) session.reply({kClosingByte}, true);
    return 1;
  }

  UploadPlan plan_;
  FatFileWriter writer_;
  size_t sectorWire_;
  uint32_t sectorsTotal_;
  size_t unit_;  // bytes on the wire per block
  Stage stage_ = Stage::Data;
  size_t held_ = 0;  // bytes of ":D." seen so far
  bool checked_ = false;
  uint32_t received_ = 0;  // file bytes
  uint32_t sectorsDone_ = 0;
  size_t inBlock_ = 0;
  std::array<uint8_t, kUsbSector> sectorBuffer_{};
  size_t sectorFill_ = 0;
  bool refused_ = false;
};

struct Announcement {
  Memory memory = Memory::Internal;
  std::string name;  // the short name as sent, on some models a path
  std::u16string longName;
  uint16_t date = 0;
  uint16_t time = 0;
  uint32_t size = 0;
};

uint8_t mapCreateStatus(FatStatus status) {
  switch (status) {
    case FatStatus::Ok:
      return kAccepted;
    case FatStatus::NameExists:
      return kExists;
    case FatStatus::DirectoryFull:
    case FatStatus::VolumeFull:
      return kNoRoom;
    default:
      return kCannotStore;
  }
}

// Decides whether the file can be stored and, when it can, creates it for the data to come.
uint8_t prepareFile(Session& session, const Announcement& file, FatFileWriter& writer) {
  if (file.memory == Memory::Card && session.state.cardPresent && session.state.cardWriteProtected)
    return kNoRoom;
  FatVolume* volume = usableVolume(session, file.memory);
  if (volume == nullptr) return kCannotStore;
  const PlacedName placed = placeName(session, file.memory, file.name);
  if (placed.name.empty() || !volume->directoryExists(placed.directory)) return kCannotStore;
  FatEntryInfo found;
  if (volume->find(placed.directory, placed.name, found) == FatStatus::Ok) return kExists;
  if (!file.longName.empty() &&
      volume->find(placed.directory, std::u16string_view(file.longName), found) == FatStatus::Ok)
    return kExists;
  const uint64_t cluster = std::max<uint64_t>(volume->clusterBytes(), 1);
  if ((file.size + cluster - 1) / cluster * cluster > volume->freeBytes()) return kNoRoom;
  FatStatus status = volume->createFile(placed.directory, placed.name, file.longName, file.date,
                                        file.time, writer);
  if (status == FatStatus::InvalidName) {
    // The name sent is no 8.3 name (a path name on some models): the player makes its own.
    const std::u16string longName =
        file.longName.empty() ? utf8ToUtf16(placed.name) : file.longName;
    std::string shortName;
    status = volume->makeShortName(placed.directory, longName, shortName);
    if (status == FatStatus::Ok)
      status =
          volume->createFile(placed.directory, shortName, longName, file.date, file.time, writer);
  }
  return mapCreateStatus(status);
}

std::string partialKeyOf(const Announcement& file) {
  return (file.memory == Memory::Card ? "S" : "M") + file.name;
}

// The date and time of a file announced without them: the player's clock, if it was set.
void stampFromClock(const PlayerState& state, Announcement& file) {
  if (state.clock) {
    const auto& c = *state.clock;
    file.date = fatDate(c.year, c.month, c.day);
    file.time = fatTime(c.hour, c.minute, c.second);
  } else {
    file.date = fatDate(2003, 1, 1);
  }
}

// The old form comes without date and time from a host that knows the firmware as 1.0.0.0.
bool oldFormHasDate(const ModelProfile& profile) {
  const bool firstFirmware = profile.version.empty() || profile.version == "1.0.0.0";
  return !firstFirmware || (profile.oldFileInfo && profile.model != "QX-L75");
}

}  // namespace

std::array<uint8_t, 3> smartMediaEcc(const uint8_t* data) {
  uint8_t columns = 0;   // every byte folded: the column parities come from it
  uint8_t oddLines = 0;  // the indexes of the bytes with odd parity, folded
  uint8_t total = 0;     // parity of all bits
  for (unsigned i = 0; i < 256; ++i) {
    columns ^= data[i];
    if (kParity[data[i]]) {
      oddLines ^= static_cast<uint8_t>(i);
      total ^= 1;
    }
  }
  // LP(2k+1) covers the bytes whose index has bit k set, LP(2k) the others.
  uint16_t lines = 0;
  for (unsigned k = 0; k < 8; ++k) {
    const unsigned odd = (oddLines >> k) & 1u;
    lines |= static_cast<uint16_t>((total ^ odd) << (2 * k) | odd << (2 * k + 1));
  }
  auto parity = [&](uint8_t mask) { return unsigned{kParity[columns & mask]}; };
  const unsigned cp = parity(0x55) | parity(0xAA) << 1 | parity(0x33) << 2 | parity(0xCC) << 3 |
                      parity(0x0F) << 4 | parity(0xF0) << 5;
  const auto inverted = static_cast<uint16_t>(~lines);
  return {static_cast<uint8_t>(inverted & 0xFF), static_cast<uint8_t>(inverted >> 8),
          static_cast<uint8_t>((~(cp << 2) & 0xFC) | 0x03)};
}

// m 0x90 0x17 0x02 0x20 date time size timeout 0x00 n name, then '.' (short form) or 0x00 w and
// the long name in UTF-16 (long form); streams send 0x00 for 0x20 in the short form. The reply
// carries the bytes stored of an upload of the name that ended early.
void fileInformation(const Request& request, Session& session) {
  const auto body = request.body;
  Announcement file;
  file.memory = *memoryOf(body[0]);
  uint8_t status = kCannotStore;
  uint32_t stored = 0;
  const size_t n = body.size() > kNewNameLength ? body[kNewNameLength] : 0;
  const size_t afterName = kNewName + n;
  const bool shortForm = body.size() == afterName;
  const bool longForm = body.size() >= afterName + 2 && body[afterName] == 0x00 &&
                        body.size() == afterName + 2 + body[afterName + 1] &&
                        body[afterName + 1] % 2 == 0;
  FatFileWriter writer;
  if (n > 0 && (shortForm || longForm)) {
    file.date = readBe16(body, kNewDate);
    file.time = readBe16(body, kNewTime);
    file.size = readBe32(body, kNewSize);
    file.name.assign(body.begin() + kNewName,
                     body.begin() + static_cast<std::ptrdiff_t>(afterName));
    if (longForm && session.profile.longNames) {
      for (size_t at = afterName + 2; at + 1 < body.size(); at += 2)
        file.longName.push_back(static_cast<char16_t>(body[at] | body[at + 1] << 8));
    }
    // A file whose upload ended early: another size is refused, the same size starts it again.
    auto& partials = session.state.partialUploads;
    const auto partial = partials.find(partialKeyOf(file));
    if (partial != partials.end()) stored = partial->second.stored;
    if (partial != partials.end() && partial->second.announced != file.size) {
      status = kSizeDiffers;
    } else {
      if (partial != partials.end()) partials.erase(partial);
      status = prepareFile(session, file, writer);
    }
  }
  const uint8_t e = blockExponentOf(session.profile);
  std::vector<uint8_t> reply;
  putHeader(reply, session.profile.longFileInfoReply ? 9 : 8);
  reply.push_back(status);
  putBe32(reply, stored);
  reply.push_back(e);
  if (session.profile.longFileInfoReply) reply.push_back(0x00);
  reply.push_back(kDot);
  session.reply(std::move(reply));
  if (status != kAccepted) return;

  UploadPlan plan;
  plan.total = file.size;
  plan.blockSize = uint32_t{512} << e;
  plan.ecc = session.state.eccMode && session.profile.eccFlagReported;
  plan.ackBlocks = session.profile.blockAck && session.link == Link::Parallel;
  plan.endByte = session.profile.oldFileInfo;
  plan.partialKey = partialKeyOf(file);
  session.dataPhase = std::make_unique<UploadReceiver>(plan, std::move(writer), session);
}

// m 'W' name [date time] size: the old form, answered by the frame itself with the block size.
void oldFileInformation(const Request& request, Session& session) {
  const auto body = request.body;
  const bool hasDate = oldFormHasDate(session.profile);
  const size_t fields = hasDate ? 8 : 4;
  Announcement file;
  file.memory = *memoryOf(body[0]);
  uint8_t status = kCannotStore;
  FatFileWriter writer;
  if (body.size() > 2 + fields) {
    const size_t end = body.size() - fields;
    file.name.assign(body.begin() + 2, body.begin() + static_cast<std::ptrdiff_t>(end));
    if (hasDate) {
      file.date = readBe16(body, end);
      file.time = readBe16(body, end + 2);
    } else {
      stampFromClock(session.state, file);
    }
    file.size = readBe32(body, body.size() - 4);
    status = prepareFile(session, file, writer);
  }
  const uint8_t e = blockExponentOf(session.profile);
  const auto& frame = request.frame;
  std::vector<uint8_t> reply(frame.begin(), frame.end() - 1);
  if (status == kExists) {
    reply[6] = kExistsMark;
  } else if (status != kAccepted && reply.size() >= 10) {
    std::fill(reply.end() - 4, reply.end(), uint8_t{0});  // no room
  }
  reply.push_back(e);
  reply.push_back(kDot);
  session.reply(std::move(reply));
  if (status != kAccepted) return;

  UploadPlan plan;
  plan.total = file.size;
  plan.blockSize = uint32_t{512} << e;
  plan.ecc = session.state.eccMode && session.profile.oldFileInfo;
  plan.ackBlocks = session.link == Link::Parallel;
  plan.dockCheck = true;
  plan.endByte = true;
  session.dataPhase = std::make_unique<UploadReceiver>(plan, std::move(writer), session);
}

}  // namespace plyrsim
