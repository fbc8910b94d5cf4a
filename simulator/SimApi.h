#pragma once
// The simulated player as its three attachments see it. This is the device side of the
// protocol, written independently of the control library: it shares no code with it.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "PhysicalPages.h"

namespace plyrsim {

class FatVolume;

// The player's notion of time in milliseconds (the test's virtual clock, or the real one).
using TimeSource = std::function<uint32_t()>;

struct ModelProfile {
  std::string version;  // up to 11 characters
  std::string date;     // up to 8
  std::string model;    // up to 13
  bool dockingStation = false;
  std::string stationVersion, stationDate, stationModel;
  uint16_t usbVendorId = 0;
  uint16_t usbProductId = 0;

  // What the model's firmware does (profileFor sets these from the model name).
  bool statusCommand = false;      // answers the status request 0x90 'S'
  bool eccFlagReported = true;     // the host follows the ECC flag of the status reply
  bool blockAck = false;           // acknowledges each upload block with ':' on a parallel link
  bool longNames = false;          // keeps the long name sent with a file
  bool pathListing = false;        // 'g' lists a directory given by its path
  bool changeDir = false;          // m 0xE2 changes the memory's current directory
  bool bigEndianSizes = false;     // listing entries carry their size big-endian
  bool longFileInfoReply = false;  // the reply to file information has 12 bytes, not 11
  bool oldFileInfo = false;        // uploads announce files with the 'W' form
  bool setsClock = false;          // takes the date and time
  uint8_t blockExponent = 5;       // data blocks of 512 << blockExponent bytes
  uint64_t internalBytes = 64u << 20;
  uint64_t cardBytes = 32u << 20;
  // The 8-bit code page of the names in frames, as iconv names it; a host must use the same.
  std::string codePage = "CP1252";
};

// The vendor id every simulated player reports on USB.
inline constexpr uint16_t kSimVendorId = 0x1A2B;
// Product ids. 0x5A01: pipe 0 carries host-to-player data (OUT), pipe 1 player-to-host (IN).
// 0x5A04: the other way round, pipe 0 is IN and pipe 1 is OUT.
inline constexpr uint16_t kProductPipeOutFirst = 0x5A01;
inline constexpr uint16_t kProductPipeInFirst = 0x5A04;

// Every model name the control knows, and a profile for each (unknown names get a generic one).
const std::vector<std::string>& knownModelNames();
ModelProfile profileFor(const std::string& modelName);

// The player's two memories.
enum class Memory { Internal, Card };

// Where the memories live. Sizes of 0 take the model's; with an image directory the memories are
// DIR/internal.img and DIR/card.img, created and formatted on first use. A player with an image
// directory holds it for its whole life (DIR/player.lock): a second player on the same directory,
// in this process or another, is unavailable.
struct MemorySetup {
  uint64_t internalBytes = 0;
  uint64_t cardBytes = 0;
  std::string imageDirectory;
};

// The link the host's bytes arrive on: some data phases look different on USB.
enum class Link { Parallel, Usb };

// The player's state as a test sets it and reads it back.
struct PlayerState {
  // Status byte of the link check and the fetch.
  bool disconnected = false;        // 0x80
  bool busy = false;                // 0x40
  bool memoryChanged = false;       // 0x20
  bool cardPresent = true;          // 0x04 card in place, else 0x02 no card
  bool cardWriteProtected = false;  // 0x10
  bool cardUnusable = false;        // only the status reply tells it
  // Values of the status reply.
  uint8_t playMode = 0;
  uint8_t playOrder = 0;
  uint8_t volume = 0;
  bool eccMode = false;  // uploads carry the SmartMedia ECC of every sector
  std::string currentFileName;
  // What the player answers to a key code.
  uint8_t keyValue = 0;
  std::string keyText;

  // What the host set or sent.
  struct ClockSetting {
    uint16_t year = 0;
    uint8_t month = 0, weekday = 0, day = 0, hour = 0, minute = 0, second = 0;
  };
  std::optional<ClockSetting> clock;
  struct KeyPress {
    uint16_t code = 0;
    uint8_t parameter = 0;
  };
  std::vector<KeyPress> keys;
  struct SystemFont {
    uint8_t code = 0;
    std::vector<uint8_t> bytes;
  };
  std::vector<SystemFont> fonts;
  // Uploads the player refused in the data phase because a sector's ECC did not match.
  int eccRefusals = 0;
  // The raw pages written with the block commands.
  PhysicalPages pages;
  // The last firmware image the host sent, and whether the player turns upgrades down.
  std::vector<uint8_t> firmware;
  bool refusesFirmware = false;
  // The voice coder's tables as the host last wrote them, the status the player gives after
  // each, and one block whose acknowledgement is replaced (0: none at all); -1 none.
  std::vector<uint8_t> encodingTable;
  std::vector<uint8_t> decodingTable;
  uint8_t voiceTableStatus = 0;
  int voiceAckReplacedAt = -1;
  uint8_t voiceAckReplacement = 0;

  // Uploads that ended before all their bytes came, by memory letter and name as announced: the
  // size announced and the bytes that arrived. Announcing the name again learns the stored size.
  struct PartialUpload {
    uint32_t announced = 0;
    uint32_t stored = 0;
  };
  std::map<std::string, PartialUpload> partialUploads;

  // The status byte of the link check and the fetch for this state.
  uint8_t statusByte() const;
};

// What a test can make the player do wrong.
struct Faults {
  bool noAnswer = false;               // commands are taken but never answered
  bool wrongByte = false;              // the first byte of every reply is corrupted
  uint32_t lateMs = 0;                 // a reply becomes readable only this long after its command
  bool busy = false;                   // USB announcements and polls answer a status below 0x40
  bool dropped = false;                // the connection is gone: every device call fails
  bool noStation = false;              // no docking station answers the bare identify
  std::vector<uint8_t> replyOverride;  // when set, sent instead of the next reply (once)
};

// The protocol side: takes the bytes the host writes and produces the replies.
class Player {
 public:
  Player(ModelProfile profile, TimeSource now, MemorySetup memories = {});
  ~Player();
  Player(const Player&) = delete;
  Player& operator=(const Player&) = delete;

  // Bytes from the host; the attachment says which link they came by. False when the player did
  // not take them: it could not keep a file it was sent, and takes nothing until linkReset().
  bool receive(const uint8_t* data, size_t length, Link link = Link::Parallel);
  // The host ended its session (port closed, pipes flushed, transfer aborted): an unfinished
  // data phase is dropped, and so is whatever the player had not yet sent.
  void linkReset();
  // Reply bytes readable now (late replies are not yet readable).
  size_t available() const;
  size_t send(uint8_t* buffer, size_t length);
  // Like send, but stops at the end of the reply at the head of the queue (one USB transfer never
  // carries the tail of one reply and the head of the next).
  size_t sendReply(uint8_t* buffer, size_t length);
  // True while part of a frame has arrived and the rest is still awaited.
  bool midFrame() const;

  // Why the player cannot be used at all, e.g. "the player is in use by another program (pid 42)";
  // empty when it can. An unavailable player's ports do not open and it is not on the bus.
  const std::string& unavailable() const;
  Faults& faults();
  const ModelProfile& profile() const;
  ModelProfile& profile();
  PlayerState& state();
  // The memory's volume, made on first use; null when its image file cannot be had.
  FatVolume* memory(Memory which);
  // The memory's current directory ("\" or "\MUSIC"), where uploads land and 'G' lists.
  const std::string& currentDirectory(Memory which) const;
  // True while raw bytes (file data, acknowledgements) are awaited rather than frames.
  bool inDataPhase() const;
  // The complete commands the player took, in order (frames as sent, bare station request too);
  // the latest tens of thousands are kept.
  const std::vector<std::vector<uint8_t>>& commands() const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

// Driver-managed attachment: a byte stream through the operating system's port driver.
class ByteStreamPort {
 public:
  explicit ByteStreamPort(Player& player);
  bool open(int portMode, bool f2rOld);
  bool usable();
  void release();
  void close();
  bool write(const uint8_t* data, size_t length, size_t& written);
  bool read(uint8_t* buffer, size_t length, size_t& got);
  bool toForward();
  void setTimeout(uint32_t ms);
  void setDelayedByte(bool on);
  void setPortModel(bool on);

  struct Settings {
    bool open = false;
    int portMode = 0;
    bool f2rOld = false;
    uint32_t timeoutMs = 0;
    bool delayedByte = false;
    bool portModel = false;
    int forwardRequests = 0;
    int releases = 0;
  };
  const Settings& settings() const;
  bool failOpen = false;  // the port driver cannot be opened
  bool unusable = false;  // the port information says the port may not be used

 private:
  Player& player_;
  Settings settings_;
};

// Host-managed attachment: an IEEE 1284 peripheral seen through the PC's port registers.
// It reacts at once to each register write; the lines of a multi-line answer (negotiation,
// termination) change one per status read, so a host must wait for each bit in turn. Idle status:
// 0xD8 compatibility, 0xF8 forward, 0x58 reverse (0x40 clear while a reply byte is on the lines).
// With faults.dropped the status reads 0x78 and nothing answers; the driver calls still work.
class Ieee1284Peripheral {
 public:
  struct Resources {
    uint32_t base = 0x378;
    bool fifo = true;
    uint32_t dmaChannel = 0;
    uint32_t fifoDepth = 16;
    uint32_t wordSize = 1;
    uint32_t dmaThreshold = 256;
  };
  Ieee1284Peripheral(Player& player, TimeSource now);
  ~Ieee1284Peripheral();

  bool openDriver();
  bool allocate(bool ecpRequest, const std::string& portName, Resources& out);
  void release();
  void closeDriver();

  uint8_t status();
  uint8_t control();
  void setControl(uint8_t value);
  uint8_t data();
  void setData(uint8_t value);
  uint8_t ecr();
  void setEcr(uint8_t value);
  void fifoWrite(const uint8_t* words, size_t count);
  void fifoRead(uint8_t* word);
  bool dmaStartWrite(const uint8_t* data, size_t length);
  bool dmaStartRead(uint8_t* buffer, size_t length);
  bool dmaFinished(uint32_t& moved);
  void dmaStop(uint32_t& moved);

  Resources resources;    // what the allocation reports
  bool noDriver = false;  // no allocation driver is installed
  bool refuseNegotiation = false;
  bool refuseEcpAllocation = false;  // the port cannot be had in ECP operation
  // The port name of the last allocation.
  const std::string& lastPortName() const;
  // Where the peripheral is in IEEE 1284 terms, for tests.
  enum class Phase { Compatibility, Negotiating, EcpForward, EcpReverse, Epp, Terminating };
  Phase phase() const;
  int negotiations() const;
  // Bytes that reached the peripheral by each path, for tests.
  size_t bytesByHandshake() const;
  size_t bytesByFifo() const;
  size_t bytesByDma() const;
  // Bytes the peripheral handed to the host by each path.
  size_t bytesToHostByHandshake() const;
  size_t bytesToHostByFifo() const;
  size_t bytesToHostByDma() const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

// USB attachment: vendor control requests announce transfers, two bulk pipes carry them.
class UsbPlayerDevice {
 public:
  // Status bytes of the control requests: ready, busy, and a poll finding a frame still incomplete.
  static constexpr uint8_t kStatusReady = 0x40;
  static constexpr uint8_t kStatusBusy = 0x01;
  static constexpr uint8_t kStatusPending = 0x02;

  explicit UsbPlayerDevice(Player& player);
  // request: 0 command-phase write, poll and abort; 1 data-phase write; 2 read; 3 large-packet
  // write. value: the host's retry index; index: the transfer sequence number or 0xFFFF.
  bool controlIn(uint8_t request, uint16_t value, uint16_t index, uint8_t& status);
  int bulkOut(int pipe, const uint8_t* data, size_t length);
  int bulkIn(int pipe, uint8_t* buffer, size_t length);
  int productId() const;
  void clearHalt();

  struct Announcement {
    uint8_t request;
    uint16_t value;
    uint16_t index;
    uint8_t status;
  };
  // The control requests in order; like commands(), the latest tens of thousands are kept.
  const std::vector<Announcement>& announcements() const;
  int polls() const;
  int aborts() const;
  int clearHalts() const;
  bool attached = true;  // false: no such device on the bus

 private:
  struct Impl;
  std::shared_ptr<Impl> impl_;
  Player& player_;
};

}  // namespace plyrsim
