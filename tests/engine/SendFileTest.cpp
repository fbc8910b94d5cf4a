// Sending PC files to the simulated player: the announcement frames and the player's answers, the
// local refusals, the block loop, the ECC data phase, stops, and the title image.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <utime.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "FakeImageLibrary.h"
#include "FatVolume.h"
#include "LocalTime.h"
#include "ScratchDir.h"
#include "SimRig.h"
#include "WireRecorder.h"
#include "engine/SectorEcc.h"
#include "link/ErrorCodes.h"
#include "platform/Messages.h"

using namespace plyrlink;
using plyrsim::Memory;
using plyrtest::localTime;
using plyrtest::ScratchDir;
using plyrtest::SimRig;

namespace {

// The engine takes the memory as a plain int. simMemory turns it into the simulator's enum, where
// any value other than kCard means the internal memory.
constexpr int kCard = 1;
constexpr int kInternal = 2;

std::vector<uint8_t> bytesOf(std::string_view text) { return {text.begin(), text.end()}; }

// The i / 251 term shifts the pattern, since i * 7 alone would repeat every 256 bytes. Bytes 16384
// apart differ by 65 or 66 and bytes 512 apart by 2 or 3, so swapped or repeated blocks and
// sectors show up in a comparison.
std::vector<uint8_t> fileData(size_t n) {
  std::vector<uint8_t> data(n);
  for (size_t i = 0; i < n; ++i) data[i] = static_cast<uint8_t>(i * 7 + i / 251);
  return data;
}

// The seconds are even because FAT stores the time of day in steps of two seconds. An odd value
// could not come back unchanged in the mtime comparison of the mtools test.
const std::time_t kFileTime = localTime(2003, 5, 17, 13, 45, 30);

// A PC file last written at kFileTime.
std::string writeFile(const ScratchDir& dir, const std::string& name,
                      const std::vector<uint8_t>& data) {
  const std::string path = dir.write(name, data);
  const utimbuf times{kFileTime, kFileTime};
  ::utime(path.c_str(), &times);
  return path;
}

Memory simMemory(int memory) { return memory == kCard ? Memory::Card : Memory::Internal; }

// A file as the simulated player stored it in its current directory.
std::vector<uint8_t> stored(SimRig& rig, int memory, const std::string& name,
                            plyrsim::FatEntryInfo* info = nullptr) {
  // An absent memory, an unknown name and a failed open all give an empty vector, just as an empty
  // file would, so the callers compare with data that is not empty. info is filled once the entry
  // is found, even if the open then fails.
  plyrsim::FatVolume* volume = rig.sim.player.memory(simMemory(memory));
  if (!volume) return {};
  const std::string& dir = rig.sim.player.currentDirectory(simMemory(memory));
  plyrsim::FatEntryInfo entry;
  if (volume->find(dir, std::string_view(name), entry) != plyrsim::FatStatus::Ok) return {};
  if (info) *info = entry;
  plyrsim::FatFileReader reader;
  if (volume->openFile(dir, name, reader) != plyrsim::FatStatus::Ok) return {};
  std::vector<uint8_t> data(reader.size());
  // Cuts the buffer to the bytes really read, so a short read shows as a different size and not as
  // trailing zeros.
  data.resize(reader.read(data.data(), data.size()));
  return data;
}

// The announcement the engine sent (new or old form).
std::vector<uint8_t> fileInfoFrame(SimRig& rig) {
  // The first match is returned, so a test that sends several files gets the frame of the first
  // one. The size test has to come before the others because they read up to c[6]. After the
  // memory letter the new form has 0x90 0x17 and the old form a 'W'.
  for (const auto& c : rig.sim.player.commands()) {
    if (c.size() > 6 && c[0] == '#' && (c[4] == 'M' || c[4] == 'S') &&
        ((c[5] == 0x90 && c[6] == 0x17) || c[5] == 'W'))
      return c;
  }
  return {};
}

// An engine on the rig's simulated player whose written bytes are recorded.
struct RecordedRig {
  // The rig brings its own engine, which is destroyed before the new one is built. With
  // make_unique alone the new engine would be constructed while the old one still existed on the
  // same devices. The replacement also needs its notifications and link kind set again.
  explicit RecordedRig(const std::string& model, int linkKind) : rig(model), wire(rig.devices) {
    rig.engine.reset();
    rig.engine = std::make_unique<PlayerEngine>(rig.clock, wire);
    rig.engine->setNotifications(&rig.seen);
    rig.engine->LinkKind = linkKind;
  }
  ~RecordedRig() { rig.engine.reset(); }  // the engine goes before the recorder it writes to
  // rig must stay declared before wire, because wire is built on rig.devices. Members are
  // destroyed in reverse, so wire goes first, which is why the destructor has to drop the engine
  // by hand.
  SimRig rig;
  plyrtest::WireRecorder wire;
};

// A player of the model on USB, and a folder for the PC files sent to it. Tests name its parts
// with auto& [rig, e, dir] = sender.
struct UsbSender {
  // The structured binding takes the members in their declared order and needs exactly as many
  // names as there are members. Adding or moving a member here therefore affects each test that
  // unpacks a UsbSender.
  explicit UsbSender(const std::string& model,
                     plyrtest::Memories where = plyrtest::Memories::InMemory)
      : rig(model, true, where) {
    e.LinkKind = kLinkUsb;
  }
  SimRig rig;
  // Initialised from rig, so it must be declared after it. The reference holds as long as
  // rig.engine is not replaced, which is why RecordedRig does not build on this struct.
  PlayerEngine& e = *rig.engine;
  ScratchDir dir;
};

// The listing is requested only after a successful connection, and its path is the root directory,
// a single backslash.
bool connectAndList(PlayerEngine& e, int memory) {
  return e.base_Connect() && e.base_ListDir(memory, "\\");
}

// --- The announcement ------------------------------------------------------------------------

struct FrameCase {
  const char* model;
  int linkKind;
  int memory;
  const char* version;  // the player's firmware version when not null
  uint32_t writeTimeout;
  // The two bytes after '#' hold the count of what follows them, high byte first, from ':' to the
  // closing '.'. The T37 frame has 32 bytes in all, so it carries 32 - 3 = 29.
  std::vector<uint8_t> frame;
};

std::vector<uint8_t> concat(std::initializer_list<std::vector<uint8_t>> parts) {
  std::vector<uint8_t> out;
  for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

// kFileTime as FAT date and time, high byte first. The date is (2003 - 1980) * 512 + 5 * 32 + 17 =
// 0x2EB1, and the time is 13 * 2048 + 45 * 32 + 30 / 2 = 0x6DAF.
const std::vector<uint8_t> kDateTime = {0x2E, 0xB1, 0x6D, 0xAF};
const std::vector<uint8_t> kSize1000 = {0x00, 0x00, 0x03, 0xE8};

// Each character becomes its own code followed by a zero high byte, which is right for ASCII only.
// The 11 characters of "my song.mp3" give the 22 bytes announced in the long form.
std::vector<uint8_t> utf16le(std::string_view ascii) {
  std::vector<uint8_t> out;
  for (char c : ascii) out.insert(out.end(), {static_cast<uint8_t>(c), 0});
  return out;
}

class FileInfoFrames : public ::testing::TestWithParam<FrameCase> {};

TEST_P(FileInfoFrames, AnnounceTheFileAndStoreIt) {
  const FrameCase& c = GetParam();
  RecordedRig r(c.model, c.linkKind);
  PlayerEngine& e = *r.rig.engine;
  ScratchDir dir;
  const auto data = fileData(1000);
  const std::string path = writeFile(dir, "my song.mp3", data);
  // Set before connecting, so the simulated player has this version from the start of the session.
  if (c.version) r.rig.sim.player.profile().version = c.version;
  ASSERT_TRUE(connectAndList(e, c.memory));
  e.WriteTimeout = c.writeTimeout;

  ASSERT_EQ(e.base_SendFile(c.memory, path, "my song.mp3"), 1)
      << ::testing::PrintToString(r.rig.seen.errors);
  EXPECT_EQ(fileInfoFrame(r.rig), c.frame);
  plyrsim::FatEntryInfo entry;
  EXPECT_EQ(stored(r.rig, c.memory, "MY_SONG.MP3", &entry), data);
  if (!c.version) {  // without date and time in the frame the player stamps its own
    EXPECT_EQ(entry.date, 0x2EB1);
    EXPECT_EQ(entry.time, 0x6DAF);
  }
  EXPECT_TRUE(r.rig.seen.errors.empty());
  // Stops the test here if no progress was reported, since back() on an empty vector is undefined.
  ASSERT_FALSE(r.rig.seen.sent.empty());
  EXPECT_EQ(r.rig.seen.sent.back(), std::make_pair(1000u, 1000u));
  if (e.model.oldUploadAnnouncement) {
    // Older players: the docking station is asked first, and the data ends with '.'.
    EXPECT_EQ(r.wire.between(c.frame, {}), concat({bytesOf(":D."), data, bytesOf(".")}));
    // They list nothing afterwards: the stored listing gets the new file.
    const FileList& list = e.fileList(c.memory);
    // Guards the index count - 1 in the next two checks. The new file is expected as the last
    // entry.
    ASSERT_GE(list.count, 1);
    EXPECT_EQ(list.entries[list.count - 1].shortName, "MY_SONG.MP3");
    EXPECT_EQ(list.entries[list.count - 1].size, 1000u);
  }
}

// The third and fourth cases differ in the firmware version alone, and their frames in the four
// date and time bytes: lengths 23 and 19. The test names come from the position in this list, so a
// case inserted in the middle renumbers the ones after it.
INSTANTIATE_TEST_SUITE_P(
    Forms, FileInfoFrames,
    ::testing::Values(
        // Short form: no long name; a write time-out above 3 s travels in tenths of seconds.
        FrameCase{"T37", kLinkUsb, kInternal, nullptr, 4500,
                  concat({
                      {'#', 0, 29, ':', 'M', 0x90, 0x17, 0x02, 0x20},
                      kDateTime,
                      kSize1000,
                      {45, 0, 11},
                      bytesOf("MY_SONG.MP3."),
                  })},
        // Long form on the card, the long name in UTF-16.
        FrameCase{"QX-63", kLinkUsb, kCard, nullptr, 2000,
                  concat({{'#', 0, 53, ':', 'S', 0x90, 0x17, 0x02, 0x20},
                          kDateTime,
                          kSize1000,
                          {30, 0, 11},
                          bytesOf("MY_SONG.MP3"),
                          {0, 22},
                          utf16le("my song.mp3"),
                          bytesOf(".")})},
        // Old form with date and time, and without them for the first QX-L75 firmware.
        FrameCase{"QX-L75", kLinkEcp, kInternal, nullptr, 2000,
                  concat({{'#', 0, 23, ':', 'M', 'W'},
                          bytesOf("MY_SONG.MP3"),
                          kDateTime,
                          kSize1000,
                          bytesOf(".")})},
        FrameCase{
            "QX-L75", kLinkEcp, kInternal, "1.0.0.0", 2000,
            concat(
                {{'#', 0, 19, ':', 'M', 'W'}, bytesOf("MY_SONG.MP3"), kSize1000, bytesOf(".")})}),
    [](const auto& info) { return "case" + std::to_string(info.index); });

// --- The player's answer -----------------------------------------------------------------------

TEST(SendFile, ReplyStatuses) {
  struct Case {
    uint8_t status;
    int code;  // 0: accepted
    std::string text;
  };
  // Status 7 is the accepting answer here. The others must end the transfer with exactly one error
  // and a closed connection, and statuses 1, 3 and 4 share code 47 and differ in the text.
  const Case cases[] = {
      {7, 0, ""},
      {1, 47, "The size is different with the size of the previous open."},
      {2, 30, messageText(1033)},
      {3, 47, messageText(1032)},
      {4, 47, messageText(1044)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(int{c.status});
    // Each status gets a new player and engine, because a refusal leaves the engine disconnected
    // and its error in the recorded list.
    UsbSender sender("T37");
    auto& [rig, e, dir] = sender;
    const auto data = fileData(40000);
    const std::string path = writeFile(dir, "song.mp3", data);
    // Connecting and listing come before the override, so that the forged reply answers the
    // announcement and not an earlier command.
    ASSERT_TRUE(connectAndList(e, kInternal));
    // Exponent 5: blocks of 16384 bytes.
    rig.sim.player.faults().replyOverride = {'#', 0, 8, ':', c.status, 0, 0, 0, 0, 5, '.'};
    const int result = e.base_SendFile(kInternal, path, "song.mp3");
    if (c.code == 0) {
      EXPECT_EQ(result, 1);
      // The block size is 512 shifted left by the exponent in the reply: 512 << 5 = 16384. The
      // 40000 bytes thus need two whole blocks and a remainder of 7232.
      EXPECT_EQ(e.staging.blockSize, 16384u);
      EXPECT_EQ(stored(rig, kInternal, "SONG.MP3"), data);
      EXPECT_TRUE(rig.seen.errors.empty());
    } else {
      EXPECT_EQ(result, 0);
      ASSERT_EQ(rig.seen.errors.size(), 1u);
      EXPECT_EQ(rig.seen.errors[0], std::make_pair(c.code, c.text));
      EXPECT_EQ(e.Connected, 0);
    }
  }
}

// --- Local refusals ----------------------------------------------------------------------------

TEST(SendFile, RefusedBeforeTheLinkIsUsed) {
  UsbSender sender("QX-63");
  auto& [rig, e, dir] = sender;
  const std::string empty = writeFile(dir, "empty.mp3", {});
  const std::string missing = dir.file("missing.mp3");
  ASSERT_TRUE(connectAndList(e, kInternal));
  // Taken after the listing, so that an unchanged count below proves that neither refusal sent a
  // command to the player.
  const size_t commands = rig.sim.player.commands().size();

  EXPECT_EQ(e.base_SendFile(kInternal, empty, "empty.mp3"), 0);
  EXPECT_EQ(e.base_SendFile(kInternal, missing, "missing.mp3"), 0);
  EXPECT_EQ(rig.seen.errorCodes(), (std::vector<int>{62, 76}));
  EXPECT_EQ(rig.seen.errors[1].second, "Unable to open \"" + missing + "\"");
  EXPECT_EQ(rig.sim.player.commands().size(), commands);
  // Unlike a refusal by the player, a local one leaves the connection open.
  EXPECT_EQ(e.Connected, 1);
}

TEST(SendFile, RootDirectoryRoomOnQxRa) {
  UsbSender sender("QX-RA");
  auto& [rig, e, dir] = sender;
  const std::string path = writeFile(dir, "a.mp3", fileData(100));
  // The limit is counted in 32-byte directory entries of 13 long-name characters each: 512 / 32 *
  // 13 = 208. Less 260 that is negative, so even a name as short as "a.mp3" is refused. The value
  // is set after connectAndList, which fills the listing.
  ASSERT_TRUE(connectAndList(e, kInternal));
  // 512 bytes of root directory left hold 208 name characters, less the 260 this player keeps.
  e.listing(kInternalMemory).rootLength = 7456;
  EXPECT_EQ(e.base_SendFile(kInternal, path, "a.mp3"), 0);
  EXPECT_EQ(rig.seen.errorCodes(), std::vector<int>{127});
  EXPECT_TRUE(fileInfoFrame(rig).empty());
}

TEST(SendFile, QxRaListsAgainAfterTheFile) {
  UsbSender sender("QX-RA");
  auto& [rig, e, dir] = sender;
  const auto data = fileData(30000);
  const std::string path = writeFile(dir, "tune.mp3", data);
  ASSERT_TRUE(connectAndList(e, kInternal));
  // A copy of the number, not a reference to the list, because the list is read again during the
  // send.
  const int32_t before = e.fileList(kInternal).count;
  ASSERT_EQ(e.base_SendFile(kInternal, path, "tune.mp3"), 1);
  EXPECT_EQ(stored(rig, kInternal, "TUNE.MP3"), data);
  // The close reconnected and listed the root again.
  EXPECT_EQ(e.Connected, 1);
  EXPECT_EQ(e.fileList(kInternal).count, before + 1);
}

// --- The block loop ----------------------------------------------------------------------------

TEST(SendFile, BlockLoopBoundaries) {
  constexpr size_t B = 16384;
  // The sizes lie on and around block limits: less than one block, exactly one, one byte more, and
  // the same around seven blocks, then a longer run with a remainder of 100 bytes.
  for (size_t size : {size_t{1}, B - 1, B, B + 1, 7 * B, 7 * B + 1, 15 * B + 100}) {
    SCOPED_TRACE(size);
    UsbSender sender("QX-63");
    auto& [rig, e, dir] = sender;
    const auto data = fileData(size);
    const std::string path = writeFile(dir, "data.bin", data);
    ASSERT_TRUE(connectAndList(e, kInternal));
    ASSERT_EQ(e.base_SendFile(kInternal, path, "data.bin"), 1);
    EXPECT_EQ(e.staging.blockSize, B);
    EXPECT_EQ(stored(rig, kInternal, "DATA.BIN"), data);
    // One progress report per whole block, then the final one.
    std::vector<std::pair<uint32_t, uint32_t>> expected;
    // A size that is a whole number of blocks has its last report twice: for B the list is {B, B},
    // {B, B}. For B + 1 it is {B, B + 1}, {B + 1, B + 1}, and below B just the final one remains.
    for (size_t sent = B; sent <= size; sent += B) expected.emplace_back(sent, size);
    expected.emplace_back(size, size);
    EXPECT_EQ(rig.seen.sent, expected);
  }
}

TEST(SendFile, ProgressEverySixteenKibibytesWithSmallBlocks) {
  UsbSender sender("QX-63");
  auto& [rig, e, dir] = sender;
  rig.sim.player.profile().blockExponent = 2;  // 2048-byte blocks
  const auto data = fileData(40000);
  const std::string path = writeFile(dir, "data.bin", data);
  ASSERT_TRUE(connectAndList(e, kInternal));
  ASSERT_EQ(e.base_SendFile(kInternal, path, "data.bin"), 1);
  EXPECT_EQ(e.staging.blockSize, 2048u);
  // 16384 bytes are eight blocks of 2048, so seven blocks in a row go unreported. After 32768 the
  // remaining 7232 bytes do not reach the next step and appear in the final report.
  EXPECT_EQ(rig.seen.sent, (std::vector<std::pair<uint32_t, uint32_t>>{
                               {16384, 40000}, {32768, 40000}, {40000, 40000}}));
  EXPECT_EQ(stored(rig, kInternal, "DATA.BIN"), data);
}

// --- ECC mode ----------------------------------------------------------------------------------

// The wire form of file data in ECC mode: 512-byte sectors with their ECC, zero-padded to sector
// bytes; the last sector completed by '.' and zeros.
std::vector<uint8_t> withEcc(const std::vector<uint8_t>& data, size_t sector) {
  std::vector<uint8_t> out;
  for (size_t at = 0; at < data.size(); at += 512) {
    // sector must be at least 518: 512 data bytes and two codes of three bytes, one for each half.
    // With 576 the 58 bytes after the codes stay zero.
    std::vector<uint8_t> s(sector, 0);
    const size_t n = std::min<size_t>(512, data.size() - at);
    std::copy_n(data.begin() + static_cast<std::ptrdiff_t>(at), n, s.begin());
    // The '.' has to be in place before the codes are calculated, because they cover it. For 1000
    // bytes the second sector holds 488 data bytes, the '.' at offset 488 and zeros up to 511.
    // Data that ends on a sector limit gets no '.'.
    if (n < 512) s[n] = '.';
    SectorEcc(s.data(), s.data() + 512);
    SectorEcc(s.data() + 256, s.data() + 515);
    out.insert(out.end(), s.begin(), s.end());
  }
  return out;
}

TEST(SendFile, EccModeSectorsOnEachLink) {
  struct Case {
    int linkKind;
    size_t size;
    size_t sector;
  };
  const Case cases[] = {
      {kLinkEcp, 16384, 518},  // one block: 32 sectors, 16576 bytes on the wire
      {kLinkEcp, 1000, 518},
      {kLinkUsb, 16384, 576},
      {kLinkUsb, 1000, 576},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.linkKind) + " " + std::to_string(c.size));
    RecordedRig r("QX-63", c.linkKind);
    PlayerEngine& e = *r.rig.engine;
    ScratchDir dir;
    const auto data = fileData(c.size);
    const std::string path = writeFile(dir, "ecc.bin", data);
    ASSERT_TRUE(connectAndList(e, kInternal));
    // The mode is switched by hand on both sides, since player and engine must agree on the form
    // of the data. This happens after the listing, so just the send runs in ECC mode.
    r.rig.sim.player.state().eccMode = true;
    e.process().eccMode = true;
    ASSERT_EQ(e.base_SendFile(kInternal, path, "ecc.bin"), 1);
    const auto frame = fileInfoFrame(r.rig);
    auto wire = r.wire.between(frame, {});
    if (c.linkKind == kLinkUsb) {  // the frame went in whole 64-byte packets
      // A frame of 56 bytes gives 8 bytes of padding. The outer % 64 turns the 64 of a frame that
      // already fills its packets into 0.
      const size_t padding = (64 - frame.size() % 64) % 64;
      ASSERT_GE(wire.size(), padding);
      wire.erase(wire.begin(), wire.begin() + static_cast<std::ptrdiff_t>(padding));
    }
    const auto expected = withEcc(data, c.sector);
    // An exact count is possible on this link: 32 * 518 = 16576 shows that nothing follows the
    // last sector, not even a '.'.
    if (c.size == 16384 && c.linkKind == kLinkEcp) {
      EXPECT_EQ(wire.size(), 16576u);
    }
    // On USB a short last transfer is padded to whole packets.
    ASSERT_GE(wire.size(), expected.size());
    // This form of std::equal reads as many bytes from wire as expected has, so the size check
    // before it must stay. Padding after the sectors is ignored.
    EXPECT_TRUE(std::equal(expected.begin(), expected.end(), wire.begin()));
    EXPECT_EQ(stored(r.rig, kInternal, "ECC.BIN"), data);
    EXPECT_EQ(r.rig.sim.player.state().eccRefusals, 0);
  }
}

// --- Acknowledgements, space, stop -------------------------------------------------------------

TEST(SendFile, BlockAcknowledgementOtherThanColonFails) {
  SimRig rig("T37");
  PlayerEngine& e = *rig.engine;
  e.LinkKind = kLinkEcp;
  ScratchDir dir;
  // Two whole blocks and ten bytes, so that the bad answer to the second block arrives while data
  // is still left to send.
  const std::string path = writeFile(dir, "two.bin", fileData(2 * 16384 + 10));
  ASSERT_TRUE(connectAndList(e, kInternal));
  // Without this trait of the model no answer would be awaited after a block and the test would
  // prove nothing.
  ASSERT_TRUE(e.model.acknowledgesBlocks);
  // The first block is acknowledged properly; the second gets an 'x'.
  rig.seen.afterSent = [&] { rig.sim.player.faults().replyOverride = {'x'}; };
  EXPECT_EQ(e.base_SendFile(kInternal, path, "two.bin"), 0);
  EXPECT_EQ(rig.seen.errorCodes(), std::vector<int>{21});
  EXPECT_EQ(e.Connected, 0);
}

TEST(SendFile, DataBeyondTheFreeSpaceIsAborted) {
  SimRig rig("QX-63");
  PlayerEngine& e = *rig.engine;
  e.LinkKind = kLinkUsb;
  ASSERT_TRUE(connectAndList(e, kInternal));
  const auto data = fileData(1000);
  // One byte less than is about to be sent. SendFileData is called directly, without an
  // announcement, so the space check of the data phase is tested alone.
  e.fileList(kInternal).freeSpace = 999;
  e.process().bytesSent = 0;
  const int aborts = rig.sim.usb.aborts();
  EXPECT_EQ(e.SendFileData(kInternal, data.data(), 1000), 0);
  // The failure shows in the return value 0, in -1 as the count of bytes sent and in one more USB
  // abort, but not as a reported error.
  EXPECT_EQ(e.process().bytesSent, -1);
  EXPECT_EQ(rig.sim.usb.aborts(), aborts + 1);
  EXPECT_TRUE(rig.seen.errors.empty());
}

TEST(SendFile, StopDuringTheDataPhase) {
  UsbSender sender("QX-63");
  auto& [rig, e, dir] = sender;
  const std::string path = writeFile(dir, "long.bin", fileData(10 * 16384));
  ASSERT_TRUE(connectAndList(e, kInternal));
  // Zero means that no stop has been requested yet. The callback uses it to act once and to keep
  // the time of the first report, from which the pauses are measured.
  uint64_t sleptAtStop = 0;
  rig.seen.afterSent = [&] {
    if (sleptAtStop) return;
    sleptAtStop = rig.clock.sleptMs();
    e.StopRequested = 1;
  };
  EXPECT_EQ(e.base_SendFile(kInternal, path, "long.bin"), 0);
  EXPECT_TRUE(rig.seen.errors.empty());
  EXPECT_EQ(e.Connected, 0);
  // The engine has to clear the request itself, or the next operation would begin with a stop
  // pending.
  EXPECT_EQ(e.StopRequested, 0);
  // The stop pause of the disconnect, then two seconds more.
  EXPECT_GE(rig.clock.sleptMs() - sleptAtStop, e.StopPause + 2000);
  // One report out of ten blocks shows that the stop took effect before a second block was
  // reported.
  EXPECT_EQ(rig.seen.sent.size(), 1u);
  EXPECT_FALSE(rig.sim.player.inDataPhase());
}

// --- Voice data ----------------------------------------------------------------------------------

TEST(SendFile, VoiceWaveGoesWithoutItsHeader) {
  UsbSender sender("QX-63");
  auto& [rig, e, dir] = sender;
  // Filled with pattern bytes, so apart from the format tag at offset 20 there is no real WAVE
  // header. Since both files end in .wav and differ in content by that tag alone, it is what
  // decides whether the first 48 bytes are dropped.
  auto voice = fileData(48 + 3000);
  voice[20] = 0x50;  // format tag 0x0350, little-endian
  voice[21] = 0x03;
  auto plain = voice;
  plain[20] = 0x01;
  plain[21] = 0x00;
  const std::string voicePath = writeFile(dir, "memo.wav", voice);
  const std::string plainPath = writeFile(dir, "tune.wav", plain);
  ASSERT_TRUE(connectAndList(e, kInternal));
  ASSERT_EQ(e.base_SendFile(kInternal, voicePath, "memo.wav"), 1);
  ASSERT_EQ(e.base_SendFile(kInternal, plainPath, "tune.wav"), 1);
  plyrsim::FatEntryInfo entry;
  EXPECT_EQ(stored(rig, kInternal, "MEMO.WAV", &entry),
            std::vector<uint8_t>(voice.begin() + 48, voice.end()));
  // The long name gets the extension SC4 while the short name keeps WAV, so the entry is looked up
  // by MEMO.WAV.
  EXPECT_EQ(plyrsim::utf16ToUtf8(entry.longName), "memo.SC4");
  EXPECT_EQ(stored(rig, kInternal, "TUNE.WAV"), plain);
}

// --- The title image ---------------------------------------------------------------------------

TEST(SendFile, TitleImageGoesFirst) {
  struct Case {
    int memory;
    uint64_t cardBytes;
    size_t header;
  };
  const Case cases[] = {
      {kCard, 4u << 20, 8192},
      {kInternal, 4u << 20, 16384},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.memory);
    // fake and site are declared before the sender and are therefore destroyed after it. The
    // engine holds a pointer to site, which must outlive it.
    plyrtest::FakeImageLibrary fake(FAKE_IMAGEDLL_DIR);
    plyrtest::RecordingSite site;
    UsbSender sender("QX-48V");
    auto& [rig, e, dir] = sender;
    rig.sim.player.profile().cardBytes = c.cardBytes;
    e.setControlSite(&site);
    e.FontName = "Gulim";
    const auto data = fileData(20000);
    const std::string path = writeFile(dir, "my song.mp3", data);
    ASSERT_TRUE(connectAndList(e, c.memory));
    ASSERT_EQ(e.base_SendFile(c.memory, path, "my song.mp3"), 1);

    const auto calls = fake.calls();
    // Four calls in a fixed order: font, header text, image, then fetching the result. The size
    // must be checked first because the lines below index into the list.
    ASSERT_EQ(calls.size(), 4u);
    EXPECT_EQ(calls[0], "InitFont 1 'Gulim' " + std::to_string(e.CodePage));
    EXPECT_EQ(calls[1], "AddFontHeader 'VOXAFNT000001' 'MY_SONG.MP3' 30");
    EXPECT_EQ(calls[2], "MakeFontImage '" + path + "' 14");
    EXPECT_EQ(calls[3], "GetFontImage 1024");

    const auto file = stored(rig, c.memory, "MY_SONG.MP3");
    ASSERT_EQ(file.size(), c.header + data.size());
    // ASSERT ends the test at the first wrong byte, where EXPECT could print thousands of
    // failures. The size check above keeps both this loop and std::equal inside the file.
    for (size_t i = 0; i < c.header; ++i) ASSERT_EQ(file[i], fake.patternByte(i)) << i;
    EXPECT_TRUE(std::equal(data.begin(), data.end(), file.begin() + c.header));
    // Progress counts the image as part of the file: 8192 + 20000 = 28192 on the card and 16384 +
    // 20000 = 36384 in the internal memory.
    const uint32_t total = static_cast<uint32_t>(c.header + data.size());
    EXPECT_EQ(rig.seen.sent.back(), std::make_pair(total, total));
    EXPECT_TRUE(site.shown.empty());
  }
}

TEST(SendFile, MissingTitleImageLibraryShowsAMessageAndGoesOn) {
  // The directory does not exist, so loading fails. The user sees one message box text, and the
  // send still returns 1 with a stored file that begins directly with the song data.
  plyrtest::FakeImageLibrary fake("/nonexistent-plugins");
  plyrtest::RecordingSite site;
  UsbSender sender("QX-48V");
  auto& [rig, e, dir] = sender;
  e.setControlSite(&site);
  const auto data = fileData(5000);
  const std::string path = writeFile(dir, "song.mp3", data);
  ASSERT_TRUE(connectAndList(e, kInternal));
  ASSERT_EQ(e.base_SendFile(kInternal, path, "song.mp3"), 1);
  ASSERT_EQ(site.shown.size(), 1u);
  EXPECT_EQ(site.shown[0],
            std::make_pair(std::string("ImageDll Loading Error"), std::string("Error")));
  EXPECT_EQ(stored(rig, kInternal, "SONG.MP3"), data);
}

// --- Outside tools read what the player stored ------------------------------------------------

bool toolAvailable(const char* tool) {
  // The shell returns 0 when it finds the command, and its output is discarded to keep the test
  // log short.
  return std::system(("command -v " + std::string(tool) + " >/dev/null 2>&1").c_str()) == 0;
}

TEST(SendFile, StoredFilesPassFsckAndReadBackWithMtools) {
  if (!toolAvailable("fsck.fat") || !toolAvailable("mcopy"))
    GTEST_SKIP() << "fsck.fat and mcopy are needed for this check";
  for (int memory : {kCard, kInternal}) {
    SCOPED_TRACE(memory);
    // The memories are image files here because fsck.fat and mtools are separate processes and
    // need a path to open.
    UsbSender sender("QX-63", plyrtest::Memories::ImageFiles);
    auto& [rig, e, dir] = sender;
    const auto data = fileData(100000);
    const std::string path = writeFile(dir, "a very long name.mp3", data);
    ASSERT_TRUE(connectAndList(e, memory));
    ASSERT_EQ(e.base_SendFile(memory, path, "a very long name.mp3"), 1);
    // Ends the session before the outside tools open the image.
    e.base_Disconnect();

    const std::string image = rig.imagePath(simMemory(memory));
    ASSERT_FALSE(image.empty());
    // With -n fsck.fat changes nothing on the volume, and exit code 0 means that it found no
    // errors.
    EXPECT_EQ(std::system(("fsck.fat -n '" + image + "' >/dev/null 2>&1").c_str()), 0);
    const std::string copy = dir.file("copy.mp3");
    // -m keeps the modification time, which the mtime check below depends on, and -n overwrites
    // without asking, so the command cannot wait for input.
    ASSERT_EQ(std::system(("MTOOLS_SKIP_CHECK=1 mcopy -n -m -i '" + image +
                           "' '::a very long name.mp3' '" + copy + "' 2>/dev/null")
                              .c_str()),
              0);
    EXPECT_EQ(ScratchDir::read(copy), data);
    struct stat info {};
    ASSERT_EQ(::stat(copy.c_str(), &info), 0);
    EXPECT_EQ(info.st_mtime, kFileTime);
    // The 8.3 name the engine chose is the one on the volume.
    const std::string listing = dir.file("mdir.txt");
    ASSERT_EQ(std::system(
                  ("MTOOLS_SKIP_CHECK=1 mdir -i '" + image + "' :: >'" + listing + "' 2>/dev/null")
                      .c_str()),
              0);
    const auto text = ScratchDir::read(listing);
    const std::string mdir(text.begin(), text.end());
    // The space becomes an underscore, and the first six characters in capitals are followed by
    // ~1. mdir prints name and extension in columns, hence a space in place of the dot.
    EXPECT_NE(mdir.find("A_VERY~1 MP3"), std::string::npos) << mdir;
    EXPECT_NE(mdir.find("100000"), std::string::npos) << mdir;
  }
}

}  // namespace
