/*
 * Turns each complete frame from the host into one handler call, and holds the session and helpers
 * that handlers work with. answerFrame strips the framing, picks the entry of kCommands with the
 * longest matching key and runs its handler, which queues its replies in the Session until
 * takeReplies empties the queue. Work that must wait for the host is left in the Session too, as
 * onFetch or as a data phase. Volumes are opened on first use and then kept, while the path
 * helpers turn names sent by the host into directories on them.
 */
#include "Commands.h"

#include <algorithm>
#include <string>
#include <utility>

#include "FatVolume.h"
#include "PlayerCodePage.h"

namespace plyrsim {

namespace {

constexpr uint8_t kRefused = 1;
constexpr uint16_t kRootEntries = 256;  // the players' root directory holds 256 entries

constexpr size_t kVersionField = 11;
constexpr size_t kDateField = 8;
constexpr size_t kModelField = 13;

// A text field of fixed size, blank-padded, cut when too long.
void putText(std::vector<uint8_t>& out, const std::string& text, size_t field) {
  // Since n never exceeds the field, the padding count below cannot wrap around. A text of 3 bytes
  // in a field of 11 gets 8 blanks; one of 15 loses its last 4 bytes.
  const size_t n = std::min(text.size(), field);
  out.insert(out.end(), text.begin(), text.begin() + static_cast<std::ptrdiff_t>(n));
  out.insert(out.end(), field - n, uint8_t{' '});
}

// 'Y': version, date and model of the player.
void identify(const Request&, Session& session) {
  std::vector<uint8_t> reply;
  // LEN counts the ':', the three fields and the '.': 1 + 11 + 8 + 13 + 1 = 34, or 0x22. Changing
  // a field's size means changing this number.
  putHeader(reply, 0x22);
  putText(reply, session.profile.version, kVersionField);
  putText(reply, session.profile.date, kDateField);
  putText(reply, session.profile.model, kModelField);
  reply.push_back(kDot);
  session.reply(std::move(reply));
}

// 'I': the docking station's word on the player, echoing the request's header.
void interrogate(const Request&, Session& session) {
  session.reply(statusReply(session.state.disconnected ? uint8_t{0x80} : uint8_t{0}));
}

using Handler = void (*)(const Request&, Session&);

// A command byte pattern; kAnyMemory matches the memory byte ('M' or 'S').
constexpr int16_t kAnyMemory = -1;

// The key is wider than a byte so that kAnyMemory, -1, can never equal a real one. keyLength is
// needed because unused places in the key are filled with 0, which is also a valid command byte.
struct Command {
  std::array<int16_t, 3> key;
  size_t keyLength;
  Handler handler;
};

// New commands slot in here. The longest matching key wins.
constexpr std::array kCommands = {
    Command{{'Y'}, 1, identify},
    Command{{'I'}, 1, interrogate},
    Command{{'L'}, 1, linkCheck},
    Command{{'F'}, 1, fetch},
    Command{{0x90, 'S'}, 2, playerStatus},
    Command{{0x90, 0x16}, 2, setVolumeLabel},
    Command{{0xE2, 0x00}, 2, setDateTime},
    Command{{0x92, 0x10}, 2, sendKey},
    Command{{0x92, 0x12}, 2, registerSystemFont},
    Command{{0x90, 0x1C}, 2, songInformation},
    Command{{kAnyMemory, 'G'}, 2, listDirectory},
    Command{{kAnyMemory, 'g'}, 2, listPath},
    Command{{kAnyMemory, 0xE2}, 2, changeDirectory},
    Command{{kAnyMemory, 'R'}, 2, readFile},
    Command{{kAnyMemory, 'W'}, 2, oldFileInformation},
    Command{{kAnyMemory, 0x90, 0x17}, 3, fileInformation},
    Command{{'m', 'R'}, 2, readPhysicalBlock},
    Command{{'s', 'R'}, 2, readPhysicalBlock},
    Command{{'m', 'W'}, 2, writePhysicalBlock},
    Command{{'s', 'W'}, 2, writePhysicalBlock},
    Command{{'U', 'P'}, 2, firmwareUpgrade},
    Command{{'V', 'E'}, 2, writeVoiceTable},
    Command{{'V', 'D'}, 2, writeVoiceTable},
    Command{{kAnyMemory, 'E'}, 2, deleteFile},
    Command{{kAnyMemory, 'P'}, 2, replaceFile},
    Command{{kAnyMemory, 0xE0}, 2, makeDirectory},
    Command{{kAnyMemory, 0xE1}, 2, removeDirectory},
    Command{{kAnyMemory, 'N'}, 2, renameFile},
    Command{{kAnyMemory, 'F'}, 2, formatMemory},
};

// Compares only the start of the body; what follows the key is left to the handler. The length
// test also guarantees handlers at least keyLength bytes, which is why they may read body[0]
// without checking.
bool matches(const Command& command, std::span<const uint8_t> body) {
  if (body.size() < command.keyLength) return false;
  for (size_t i = 0; i < command.keyLength; ++i) {
    const int16_t want = command.key[i];
    if (want == kAnyMemory ? !memoryOf(body[i]).has_value() : body[i] != want) return false;
  }
  return true;
}

size_t indexOf(Memory which) { return which == Memory::Internal ? 0 : 1; }

}  // namespace

// --- Session ---------------------------------------------------------------------------------

// The image folder is taken for the player's whole life, before any image is read.
Session::Session(ModelProfile& p, PlayerState& s, MemorySetup setup)
    : profile(p), state(s), setup_(std::move(setup)) {
  // Done in the body rather than the initializer list because unavailable_ is declared after lock_
  // and would not be constructed yet. Without an image folder the volumes live in memory and there
  // is nothing to lock.
  if (!setup_.imageDirectory.empty()) lock_ = FolderLock::take(setup_.imageDirectory, unavailable_);
}

// An open data phase may hold a file writer of a volume: it goes first.
Session::~Session() { dataPhase.reset(); }

// Each memory gets one attempt. opened_ is kept apart from the pointer so that a failure is
// remembered as well: later calls return the same null instead of trying again.
FatVolume* Session::volume(Memory which) {
  const size_t i = indexOf(which);
  if (opened_[i]) return volumes_[i].get();
  opened_[i] = true;
  if (!unavailable_.empty()) return nullptr;
  FatFormatOptions options;
  options.rootEntries = kRootEntries;
  const uint64_t wanted = which == Memory::Internal ? setup_.internalBytes : setup_.cardBytes;
  // A size of 0 in the setup means the model's own size.
  options.volumeBytes =
      wanted != 0 ? wanted
                  : (which == Memory::Internal ? profile.internalBytes : profile.cardBytes);
  if (setup_.imageDirectory.empty()) {
    volumes_[i] = FatVolume::inMemory(options);
  } else {
    std::string error;
    // Both memories share the folder, so each needs its own file name.
    const char* file = which == Memory::Internal ? "/internal.img" : "/card.img";
    volumes_[i] = FatVolume::openImage(setup_.imageDirectory + file, options, error);
  }
  return volumes_[i].get();
}

// Handed out by reference, so a handler changes the directory by assigning to the result. Each
// memory keeps its own, starting at the root.
std::string& Session::currentDirectory(Memory which) { return currentDirs_[indexOf(which)]; }

const std::string& Session::currentDirectory(Memory which) const {
  return currentDirs_[indexOf(which)];
}

// Replies leave in the order they were queued. fileData marks those that the host's next command
// may cut short.
void Session::reply(std::vector<uint8_t> bytes, bool fileData) {
  Outgoing outgoing;
  outgoing.bytes = std::move(bytes);
  outgoing.fileData = fileData;
  out_.push_back(std::move(outgoing));
}

// The bytes stay empty here because a set stream is the source of the data, and a stream always
// counts as file data.
void Session::replyStream(std::unique_ptr<ReplyStream> stream) {
  Outgoing outgoing;
  outgoing.stream = std::move(stream);
  outgoing.fileData = true;
  out_.push_back(std::move(outgoing));
}

// The exchange leaves an empty queue behind, so no reply is handed over twice.
std::vector<Outgoing> Session::takeReplies() { return std::exchange(out_, {}); }

// --- Shared helpers --------------------------------------------------------------------------

uint16_t readBe16(std::span<const uint8_t> bytes, size_t offset) {
  // Offsets are not checked: the caller must know that offset + 1 lies within the bytes. 0x01 0x02
  // reads as 258.
  return static_cast<uint16_t>(bytes[offset] << 8 | bytes[offset + 1]);
}

uint32_t readBe32(std::span<const uint8_t> bytes, size_t offset) {
  // Each byte is widened before its shift, as a first byte of 0x80 or more would not fit a signed
  // 32-bit int when moved up by 24. The caller must have checked that four bytes are there.
  return uint32_t{bytes[offset]} << 24 | uint32_t{bytes[offset + 1]} << 16 |
         uint32_t{bytes[offset + 2]} << 8 | bytes[offset + 3];
}

void putBe16(std::vector<uint8_t>& out, uint16_t value) {
  out.push_back(static_cast<uint8_t>(value >> 8));
  out.push_back(static_cast<uint8_t>(value & 0xFF));
}

void putBe32(std::vector<uint8_t>& out, uint32_t value) {
  // The high half goes first, so 0x00010203 is sent as 00 01 02 03.
  putBe16(out, static_cast<uint16_t>(value >> 16));
  putBe16(out, static_cast<uint16_t>(value & 0xFFFF));
}

// LEN counts from the ':' to the closing '.', so it is the body's size plus 2. The caller appends
// the body and the '.' itself, and nothing here checks that they agree with len.
void putHeader(std::vector<uint8_t>& out, uint16_t len) {
  out.push_back(kHash);
  putBe16(out, len);
  out.push_back(kColon);
}

std::vector<uint8_t> standardAck(uint8_t command, uint8_t status) {
  std::vector<uint8_t> reply;
  putHeader(reply, 4);
  reply.push_back(command);
  reply.push_back(status);
  reply.push_back(kDot);
  return reply;
}

std::vector<uint8_t> statusReply(uint8_t status) {
  std::vector<uint8_t> reply;
  putHeader(reply, 3);
  reply.push_back(status);
  reply.push_back(kDot);
  return reply;
}

std::optional<Memory> memoryOf(uint8_t letter) {
  if (letter == 'M') return Memory::Internal;
  if (letter == 'S') return Memory::Card;
  return std::nullopt;
}

FatVolume* usableVolume(Session& session, Memory which) {
  // The card is tested before its volume is asked for, so a missing or unreadable card does not
  // cause one to be opened.
  if (which == Memory::Card && (!session.state.cardPresent || session.state.cardUnusable))
    return nullptr;
  FatVolume* volume = session.volume(which);
  return volume != nullptr && volume->usable() ? volume : nullptr;
}

uint8_t blockExponentOf(const ModelProfile& profile) {
  constexpr uint8_t kLargest = 7;  // 64 KiB blocks
  // A profile with a larger exponent is held at 7, and 512 << 7 is 65536 bytes. readFile both
  // sends this value and sizes its blocks by it, so the two agree.
  return std::min(profile.blockExponent, kLargest);
}

PlacedName placeName(Session& session, Memory which, std::string_view name) {
  // "\A\B.MP3" splits into "\A" and "B.MP3". For "\B.MP3" the part before the cut is empty and
  // becomes the root "\". Whether the directory exists is not checked here.
  const size_t cut = name.rfind('\\');
  if (cut == std::string_view::npos) return {session.currentDirectory(which), std::string(name)};
  const std::string_view directory = name.substr(0, cut);
  return {directory.empty() ? std::string("\\") : std::string(directory),
          std::string(name.substr(cut + 1))};
}

namespace {
// The 8.3 form a host makes of a long directory name for a path, in the player's code page:
// blanks dropped, at most 8 bytes before the first '.' (a character that does not fit whole ends
// that part), then the text after that '.' while the whole stays within 12 bytes, without a
// closing '.'. Nothing when the code page lacks a character of it: no host could have sent it.
std::optional<std::string> hostShortForm(std::u16string_view name, const PlayerCodePage& codePage) {
  constexpr size_t kBase = 8;
  constexpr size_t kWhole = 12;
  std::string out;
  bool full = false;
  size_t i = 0;
  for (; i < name.size() && name[i] != u'.'; ++i) {
    // Once the base is full the loop still runs on, because it has to find the '.' that starts the
    // second part. Characters skipped this way are not encoded, so they cannot make the form fail.
    if (name[i] == u' ' || full) continue;
    const std::optional<std::string> bytes = codePage.encode(name[i]);
    if (!bytes) return {};
    if (out.size() + bytes->size() <= kBase)
      out += *bytes;
    else
      full = true;
  }
  if (i < name.size()) {
    out += '.';
    // The '.' already counts toward the 12 bytes, and blanks are kept in this part. "Live
    // Recordings.old tapes" gives "LiveReco.old": 8 + 1 + 3.
    for (++i; i < name.size(); ++i) {
      const std::optional<std::string> bytes = codePage.encode(name[i]);
      if (!bytes) return {};
      if (out.size() + bytes->size() > kWhole) break;
      out += *bytes;
    }
  }
  if (!out.empty() && out.back() == '.') out.pop_back();
  return out;
}
}  // namespace

std::optional<std::string> resolveHostPath(const FatVolume& volume, std::string_view path,
                                           const PlayerCodePage& codePage) {
  std::string resolved = "\\";
  size_t at = 0;
  // The bound includes path.size() so that the last component is handled. For "\A", at goes 0, 1,
  // 3: an empty component, which is skipped, then "A", then the end.
  while (at <= path.size()) {
    const size_t end = std::min(path.find('\\', at), path.size());
    const std::string_view component = path.substr(at, end - at);
    at = end + 1;
    if (component.empty()) continue;
    const std::string parent = resolved;
    // The root already ends in a backslash, so only deeper paths need one added.
    if (resolved.size() > 1) resolved += '\\';
    FatEntryInfo info;
    // A directory found under the name as sent wins over one that matches only by its shortened
    // form. The result is built from the volume's short names, not from the host's spelling.
    if (volume.find(parent, component, info) == FatStatus::Ok && info.isDirectory()) {
      resolved += info.shortName;
      continue;
    }
    std::vector<FatEntryInfo> entries;
    if (volume.list(parent, entries) != FatStatus::Ok) return std::nullopt;
    // The host wrote the component in the player's code page with its letters in capitals.
    const std::u16string wanted = codePage.decode(component);
    // Several long names can shorten to the same form; the first in the volume's listing is taken.
    // Files and entries without a long name do not count.
    const auto match = std::find_if(entries.begin(), entries.end(), [&](const FatEntryInfo& e) {
      if (!e.isDirectory() || e.longName.empty()) return false;
      const std::optional<std::string> form = hostShortForm(e.longName, codePage);
      return form && sameTextIgnoringCase(codePage.decode(*form), wanted);
    });
    if (match == entries.end()) return std::nullopt;
    resolved += match->shortName;
  }
  // An empty path or a lone "\" skips every component and resolves to the root.
  return volume.directoryExists(resolved) ? std::optional<std::string>(resolved) : std::nullopt;
}

// --- Dispatch --------------------------------------------------------------------------------

void answerFrame(std::span<const uint8_t> frame, Session& session) {
  if (frame.size() < 5) return;  // not even '#', LEN, ':', '.'
  // Four bytes go in front ('#', two of LEN, ':') and one '.' behind, so a frame of 7 bytes has a
  // body of 2 and one of 5 has an empty body. LEN itself is not compared with the frame's size
  // here.
  const Request request{frame, frame.subspan(4, frame.size() - 5)};
  const Command* best = nullptr;
  for (const Command& command : kCommands) {
    // The strict comparison keeps the earlier entry of the table when two matching keys are
    // equally long.
    if (matches(command, request.body) && (best == nullptr || command.keyLength > best->keyLength))
      best = &command;
  }
  if (best != nullptr) {
    best->handler(request, session);
    return;
  }
  // Anything the player does not know is refused.
  session.reply(standardAck(request.body.empty() ? uint8_t{0} : request.body[0], kRefused));
}

// Unlike the other replies this one has no '#' or LEN: it is ':', 32 bytes of text and '.', 34 in
// all. When no station is present nothing is queued, so the host gets silence rather than a
// refusal.
void answerStation(Session& session, bool stationPresent) {
  if (!stationPresent) return;
  std::vector<uint8_t> reply;
  reply.push_back(kColon);
  putText(reply, session.profile.stationVersion, kVersionField);
  putText(reply, session.profile.stationDate, kDateField);
  putText(reply, session.profile.stationModel, kModelField);
  reply.push_back(kDot);
  session.reply(std::move(reply));
}

}  // namespace plyrsim
