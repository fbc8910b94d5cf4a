#pragma once
// The player's command table and what its handlers share: the session they act on, the replies
// they give and the raw data phases some commands open. The handlers live in one file per group
// (status and settings, listing, upload, download, file management).

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "FolderLock.h"
#include "SimApi.h"

namespace plyrsim {

// Bytes the player produces on demand (a file being read), so a large file is never copied whole.
class ReplyStream {
 public:
  virtual ~ReplyStream() = default;
  virtual uint64_t left() const = 0;
  // Bytes to the end of the current block: one USB transfer never carries two blocks.
  virtual size_t untilBoundary() const = 0;
  virtual size_t read(uint8_t* out, size_t length) = 0;
};

// One reply as a handler hands it over.
struct Outgoing {
  std::vector<uint8_t> bytes;
  std::unique_ptr<ReplyStream> stream;  // when set, the bytes come from here
  // File data the host may stop reading early: the next command drops what is left of it.
  bool fileData = false;
};

class Session;

// Raw bytes that follow some commands instead of frames (file data, acknowledgements, a font).
class DataPhase {
 public:
  virtual ~DataPhase() = default;
  // Takes what it wants of the bytes and returns how many it used. Once finished() is true the
  // bytes it left belong to the next command.
  virtual size_t take(const uint8_t* data, size_t length, Session& session) = 0;
  virtual bool finished() const = 0;
  // The host ended its session before the phase finished.
  virtual void abandon(Session&) {}
};

// Everything a handler may read or change.
class Session {
 public:
  Session(ModelProfile& profile, PlayerState& state, MemorySetup setup);
  ~Session();

  ModelProfile& profile;
  PlayerState& state;
  Link link = Link::Parallel;  // the link the bytes being handled came by

  // The memory's volume, made on first use; null when it cannot be had.
  FatVolume* volume(Memory which);
  // Why the player cannot be used at all (its image folder is held by another process); empty
  // when it can.
  const std::string& unavailable() const { return unavailable_; }
  std::string& currentDirectory(Memory which);
  const std::string& currentDirectory(Memory which) const;

  void reply(std::vector<uint8_t> bytes, bool fileData = false);
  void replyStream(std::unique_ptr<ReplyStream> stream);
  std::vector<Outgoing> takeReplies();

  // What the next 'F' does (send listing data, start a file's blocks); empty: the fetch status.
  std::function<void(Session&)> onFetch;
  // While set, the host's bytes go here instead of to the frame parser.
  std::unique_ptr<DataPhase> dataPhase;
  // Set when the player could not keep what it was sent: it takes no more bytes until the host
  // resets the link.
  bool refusing = false;

 private:
  MemorySetup setup_;
  std::unique_ptr<FolderLock> lock_;
  std::string unavailable_;
  std::array<std::unique_ptr<FatVolume>, 2> volumes_;
  std::array<bool, 2> opened_{};
  std::array<std::string, 2> currentDirs_{"\\", "\\"};
  std::vector<Outgoing> out_;
};

// One complete frame ('#' … '.') and its command bytes (between ':' and '.').
struct Request {
  std::span<const uint8_t> frame;
  std::span<const uint8_t> body;
};

// Builds the reply to one complete frame; replies go to the session.
void answerFrame(std::span<const uint8_t> frame, Session& session);
// The docking station's answer to the bare ":Y." request, when a station answers.
void answerStation(Session& session, bool stationPresent);

// --- Shared by the handlers ----------------------------------------------------------------

inline constexpr uint8_t kHash = '#';
inline constexpr uint8_t kColon = ':';
inline constexpr uint8_t kDot = '.';

uint16_t readBe16(std::span<const uint8_t> bytes, size_t offset);
uint32_t readBe32(std::span<const uint8_t> bytes, size_t offset);
void putBe16(std::vector<uint8_t>& out, uint16_t value);
void putBe32(std::vector<uint8_t>& out, uint32_t value);
// The frame header of a reply whose LEN is len.
void putHeader(std::vector<uint8_t>& out, uint16_t len);
// The seven-byte acknowledgement: '#', 0x00, 0x04, ':', command, STATUS, '.'.
std::vector<uint8_t> standardAck(uint8_t command, uint8_t status);
// The six-byte reply '#', 0x00, 0x03, ':', status, '.'.
std::vector<uint8_t> statusReply(uint8_t status);
// 'M' is the internal memory, 'S' the card.
std::optional<Memory> memoryOf(uint8_t letter);
// The memory's volume when the player can use it now (a card in place and readable).
FatVolume* usableVolume(Session& session, Memory which);
// A directory path and a name, split at the name's last backslash: a name without one lies in
// the memory's current directory, a name with one is a path from the root.
struct PlacedName {
  std::string directory;
  std::string name;
};
PlacedName placeName(Session& session, Memory which, std::string_view name);
// The directory a host names by a path whose components may be in the 8.3 form hosts make of a
// long name in the player's code page ("\LIVERECO" for "\Live Recordings", "\ETE" in capitals
// for "\Ete" with accents: blanks dropped, 8 bytes before the first '.', the rest while the
// component stays within 12). The path as the volume resolves it, or nothing when no directory
// answers to it.
class PlayerCodePage;
std::optional<std::string> resolveHostPath(const FatVolume& volume, std::string_view path,
                                           const PlayerCodePage& codePage);

// Data blocks are 512 << this many bytes.
uint8_t blockExponentOf(const ModelProfile& profile);

// The form of the status reply: fixed (141 or 139 bytes) or a header and a record.
enum class StatusForm { Fixed141, Fixed139, Variable };
StatusForm statusFormOf(const ModelProfile& profile);

// The SmartMedia ECC of 256 bytes: 22 parity bits stored inverted in three bytes.
std::array<uint8_t, 3> smartMediaEcc(const uint8_t* data);

// --- Handlers ------------------------------------------------------------------------------

// Status and settings.
void playerStatus(const Request&, Session&);
void setVolumeLabel(const Request&, Session&);
void setDateTime(const Request&, Session&);
void sendKey(const Request&, Session&);
void registerSystemFont(const Request&, Session&);
// Link check, fetch, listings and directories.
void linkCheck(const Request&, Session&);
void fetch(const Request&, Session&);
void listDirectory(const Request&, Session&);
void listPath(const Request&, Session&);
void changeDirectory(const Request&, Session&);
// Files to and from the player.
void fileInformation(const Request&, Session&);
void oldFileInformation(const Request&, Session&);
void readFile(const Request&, Session&);
// Song information from a file's tags.
void songInformation(const Request&, Session&);
// Raw pages by physical number.
void readPhysicalBlock(const Request&, Session&);
void writePhysicalBlock(const Request&, Session&);
// A firmware image.
void firmwareUpgrade(const Request&, Session&);
// The voice coder's tables.
void writeVoiceTable(const Request&, Session&);
// Deleting, reordering and renaming files; making and removing directories.
void deleteFile(const Request&, Session&);
void replaceFile(const Request&, Session&);
void makeDirectory(const Request&, Session&);
void removeDirectory(const Request&, Session&);
void renameFile(const Request&, Session&);
// A fresh volume; the host then writes the card information page or the voice coder's tables.
void formatMemory(const Request&, Session&);

}  // namespace plyrsim
