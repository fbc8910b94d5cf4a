// Receiving files from the simulated player: sizes around the block size on both kinds of link,
// the block size the player grants, missing files, conversions on the way, refused replies and
// stopping between blocks.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "FatVolume.h"
#include "ScratchDir.h"
#include "SimRig.h"
#include "link/LinkTrace.h"
#include "platform/EnvGuard.h"
#include "platform/Messages.h"

using namespace plyrlink;
using plyrsim::FatStatus;
using plyrsim::Faults;
using plyrsim::Memory;
using plyrtest::ScratchDir;
using plyrtest::SimRig;
using Bytes = std::vector<uint8_t>;

namespace {

constexpr int kCard = 1;

// Bytes whose every block differs, so a block out of place shows.
Bytes patterned(size_t n) {
  Bytes data(n);
  for (size_t i = 0; i < n; ++i) data[i] = static_cast<uint8_t>(i * 7 + (i >> 9) * 13);
  return data;
}

void putFile(SimRig& rig, const std::string& dir, const std::string& name, const Bytes& data) {
  plyrsim::FatFileWriter writer;
  ASSERT_EQ(rig.memory(Memory::Card).createFile(dir, name, u"", 0x2E21, 0x6000, writer),
            FatStatus::Ok);
  ASSERT_EQ(writer.write(data.data(), data.size()), FatStatus::Ok);
  writer.close();
}

// Frames the player took whose command (after the memory byte) is the given byte.
int commandsOf(SimRig& rig, uint8_t command) {
  int n = 0;
  for (const auto& frame : rig.sim.player.commands()) n += frame.size() > 5 && frame[5] == command;
  return n;
}

// The single-byte ':' acknowledgements the engine wrote, from its link trace.
int acksInTrace(const std::string& path) {
  std::ifstream in(path);
  std::string line;
  int n = 0;
  while (std::getline(in, line)) n += line.ends_with(" > 1 3a");
  return n;
}

// A rig whose engine writes a link trace, connected over the given link.
struct TracedRig {
  TracedRig(const std::string& model, int linkKind, bool driverManaged = true)
      : trace(dir.file("trace.txt"), clockForTrace), rig(model, driverManaged) {
    rig.engine = std::make_unique<PlayerEngine>(rig.clock, rig.devices, &trace);
    rig.engine->setNotifications(&rig.seen);
    rig.engine->LinkKind = linkKind;
  }
  bool connect() { return rig.engine->base_Connect() == 1; }
  ScratchDir dir;
  VirtualClock clockForTrace;
  LinkTrace trace;
  SimRig rig;
};

struct SizeCase {
  int linkKind;
  bool driverManaged;
  size_t size;
  int acks;  // on a parallel link, one per full block
};

class ReceiveSizes : public ::testing::TestWithParam<SizeCase> {};

TEST_P(ReceiveSizes, WholeFileArrivesAndTheLinkStaysInStep) {
  const SizeCase c = GetParam();
  TracedRig t("QX-48V", c.linkKind, c.driverManaged);
  SimRig& rig = t.rig;
  rig.sim.player.profile().blockExponent = 3;  // 4096-byte blocks
  const Bytes data = patterned(c.size);
  putFile(rig, "\\", "A.MP3", data);
  ASSERT_TRUE(t.connect());
  rig.engine->transferState().usbIbg = 1;  // USB pacing: 1 ms after each transfer

  const std::string target = t.dir.file("a.mp3");
  ASSERT_EQ(rig.engine->base_CopyFromMemory(kCard, "\\A.MP3", target), 1)
      << (rig.seen.errors.empty() ? "" : rig.seen.errors[0].second);
  EXPECT_TRUE(ScratchDir::read(target) == data);
  EXPECT_TRUE(rig.seen.errors.empty());
  EXPECT_EQ(acksInTrace(t.dir.file("trace.txt")), c.linkKind == kLinkUsb ? 0 : c.acks);
  EXPECT_TRUE(rig.engine->transferState().usbCommandPhase);
  // Progress starts at 0; the closing figure comes only once time has passed, which on this
  // virtual clock needs the pauses of a parallel final block or of USB pacing.
  const auto& progress = rig.seen.received;
  ASSERT_FALSE(progress.empty());
  EXPECT_EQ(progress.front().current, 0u);
  EXPECT_EQ(progress.front().rate, 0.0);
  for (const auto& p : progress) EXPECT_EQ(p.total, c.size);
  if (c.size > 0 && (c.linkKind == kLinkUsb || c.size % 4096 != 0)) {
    EXPECT_EQ(progress.back().current, c.size);
    // The rate counts the full blocks only.
    EXPECT_EQ(progress.back().rate > 0.0, c.size >= 4096);
  }
  EXPECT_EQ(rig.seen.messages.back(), messageText(1026));

  // The player sent no more than was read: the next command gets its own answer.
  EXPECT_EQ(rig.engine->base_ListRootDir(kCard), 1);
  EXPECT_EQ(rig.engine->fileList(kCard).count, 1);
}

INSTANTIATE_TEST_SUITE_P(
    Receive, ReceiveSizes,
    ::testing::Values(SizeCase{kLinkUsb, true, 0, 0}, SizeCase{kLinkUsb, true, 100, 0},
                      SizeCase{kLinkUsb, true, 3 * 4096, 0}, SizeCase{kLinkUsb, true, 4097, 0},
                      SizeCase{kLinkEcp, true, 0, 0}, SizeCase{kLinkEcp, true, 100, 0},
                      SizeCase{kLinkEcp, true, 3 * 4096, 3}, SizeCase{kLinkEcp, true, 4097, 1},
                      SizeCase{kLinkEpp, false, 4097, 1}),
    [](const auto& info) {
      return std::to_string(info.param.linkKind) +
             (info.param.driverManaged ? "_driver_" : "_host_") + std::to_string(info.param.size);
    });

TEST(Receive, ExponentThreeGives4096ExceptOnQxl) {
  for (const auto& [model, acks] : {std::pair{"QX-48V", 3}, std::pair{"QX-L75", 24}}) {
    SCOPED_TRACE(model);
    TracedRig t(model, kLinkEcp);
    SimRig& rig = t.rig;
    rig.sim.player.profile().blockExponent = 3;
    const Bytes data = patterned(3 * 4096);
    putFile(rig, "\\", "A.MP3", data);
    ASSERT_TRUE(t.connect());
    ASSERT_EQ(rig.engine->base_CopyFromMemory(kCard, "A.MP3", t.dir.file("a")), 1);
    EXPECT_TRUE(ScratchDir::read(t.dir.file("a")) == data);
    EXPECT_EQ(acksInTrace(t.dir.file("trace.txt")), acks);
  }
}

// Each player's own block size, over the parallel port, with a last block that is not full: the
// host reads that block in small pieces and a QX-RA host gives up sooner than the others.
TEST(Receive, OwnBlockSizeWithAPartialLastBlockOverThePort) {
  for (const char* model : {"QX-RA", "QX-RAT", "QX-48V", "QX-L75", "KLB"}) {
    SCOPED_TRACE(model);
    TracedRig t(model, kLinkEcp);
    SimRig& rig = t.rig;
    const Bytes data = patterned(2 * 16384 + 100);
    putFile(rig, "\\", "A.MP3", data);
    ASSERT_TRUE(t.connect());
    ASSERT_EQ(rig.engine->base_CopyFromMemory(kCard, "A.MP3", t.dir.file("a")), 1)
        << (rig.seen.errors.empty() ? "" : rig.seen.errors[0].second);
    EXPECT_TRUE(ScratchDir::read(t.dir.file("a")) == data);
  }
}

TEST(Receive, MissingFiles) {
  // Listed, but gone from the player: its '?' is believed.
  {
    SimRig rig;
    rig.engine->LinkKind = kLinkUsb;
    putFile(rig, "\\", "GONE.MP3", patterned(10));
    ASSERT_EQ(rig.engine->base_Connect(), 1);
    ASSERT_EQ(rig.engine->base_ListRootDir(kCard), 1);
    ASSERT_EQ(rig.memory(Memory::Card).deleteFile("\\", "GONE.MP3"), FatStatus::Ok);
    ScratchDir dir;
    EXPECT_EQ(rig.engine->base_CopyFromMemory(kCard, "\\GONE.MP3", dir.file("gone")), 0);
    EXPECT_EQ(rig.seen.errorCodes(), std::vector<int>{55});
    EXPECT_EQ(rig.seen.errors[0].second, messageText(1066));
    EXPECT_EQ(commandsOf(rig, 'R'), 1);
  }
  // Not listed: the directory is listed again, and the file is not there either.
  {
    SimRig rig;
    rig.engine->LinkKind = kLinkUsb;
    ASSERT_EQ(rig.engine->base_Connect(), 1);
    ScratchDir dir;
    const int listingsBefore = commandsOf(rig, 'G');
    EXPECT_EQ(rig.engine->base_CopyFromMemory(kCard, "NONE.MP3", dir.file("none")), 0);
    EXPECT_EQ(commandsOf(rig, 'G'), listingsBefore + 1);
    EXPECT_EQ(commandsOf(rig, 'R'), 0);
    EXPECT_EQ(rig.seen.errorCodes(), std::vector<int>{55});
  }
}

// Models that change directory ask for the bare short name there; path-listing models send the
// whole path.
TEST(Receive, FileInASubdirectory) {
  for (const auto& [model, sentName] : {std::pair{"QX-48V", std::string("SONG.MP3")},
                                        std::pair{"KLB", std::string("\\MUSIC\\SONG.MP3")}}) {
    SCOPED_TRACE(model);
    SimRig rig(model);
    rig.engine->LinkKind = kLinkUsb;
    ASSERT_EQ(rig.memory(Memory::Card).makeDirectory("\\", u"MUSIC", 0x2E21, 0x6000),
              FatStatus::Ok);
    const Bytes data = patterned(5000);
    putFile(rig, "\\MUSIC", "SONG.MP3", data);
    ASSERT_EQ(rig.engine->base_Connect(), 1);
    ScratchDir dir;
    ASSERT_EQ(rig.engine->base_CopyFromMemory(kCard, "\\MUSIC\\song.mp3", dir.file("s")), 1)
        << (rig.seen.errors.empty() ? "" : rig.seen.errors[0].second);
    EXPECT_TRUE(ScratchDir::read(dir.file("s")) == data);
    const auto& frames = rig.sim.player.commands();
    const auto request = std::find_if(frames.rbegin(), frames.rend(),
                                      [](const Bytes& f) { return f.size() > 5 && f[5] == 'R'; });
    ASSERT_NE(request, frames.rend());
    EXPECT_EQ(std::string(request->begin() + 6, request->end() - 1), sentName);
  }
}

TEST(Receive, VoiceRecordingsConvertedOnlyWhenAsked) {
  const Bytes sc4 = [] {
    Bytes d(512, 0x55);
    const Bytes tail = {0x02, 0xB2, 0x2C, 9, 8, 7, 6};
    d.insert(d.end(), tail.begin(), tail.end());
    return d;
  }();
  const struct {
    const char* model;
    const char* name;
    int sc4ToWav;
    const char* expectedFile;  // in the target folder, the only file there
  } cases[] = {
      {"QX-48V", "VOICE1.SC4", 1, "VOICE1.WAV"},
      {"QX-48V", "VOICE1.SC4", 0, "voice1.sc4"},
      {"QX-48V", "VOICE1.VOC", 1, "voice1.voc"},  // VOC recordings are decoded on QX-360V only
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.name << " Sc4ToWav " << c.sc4ToWav);
    ScratchDir dir;
    ScratchDir temporary;
    plyrlink::test::EnvGuard env;
    env.set("TMPDIR", temporary.path().c_str());
    SimRig rig(c.model);
    rig.engine->LinkKind = kLinkUsb;
    rig.engine->Sc4ToWav = c.sc4ToWav;
    putFile(rig, "\\", c.name, sc4);
    ASSERT_EQ(rig.engine->base_Connect(), 1);
    std::string lower = c.name;
    std::transform(lower.begin(), lower.end(), lower.begin(), ::tolower);
    ASSERT_EQ(rig.engine->base_CopyFromMemory(kCard, c.name, dir.file(lower)), 1);

    std::vector<std::string> files;
    for (const auto& entry : std::filesystem::directory_iterator(dir.path()))
      files.push_back(entry.path().filename().string());
    EXPECT_EQ(files, std::vector<std::string>{c.expectedFile});
    const Bytes written = ScratchDir::read(dir.file(c.expectedFile));
    if (std::string(c.expectedFile).ends_with(".WAV")) {
      ASSERT_EQ(written.size(), 48 + sc4.size() - 512);
      EXPECT_TRUE(Bytes(written.begin() + 48, written.end()) ==
                  Bytes(sc4.begin() + 512, sc4.end()));
    } else {
      EXPECT_TRUE(written == sc4);
    }
    EXPECT_TRUE(std::filesystem::is_empty(temporary.path()));  // the temporary file is gone
  }
}

// A reply whose block-size exponent gives no block to allocate is refused; the largest accepted
// one works.
TEST(Receive, BlockExponentBeyondTheLimitIsRefused) {
  const struct {
    uint8_t exponent;
    int result;
  } cases[] = {{13, 1}, {14, 0}, {22, 0}, {23, 0}, {255, 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(int(c.exponent));
    SimRig rig("QX-51");  // no change of directory before the request
    rig.engine->LinkKind = kLinkUsb;
    putFile(rig, "\\", "A.MP3", {});
    ASSERT_EQ(rig.engine->base_Connect(), 1);
    ASSERT_EQ(rig.engine->base_ListRootDir(kCard), 1);
    rig.sim.player.faults().replyOverride = {'#', 0,   14, ':', 'S', 'R', 'A',        '.', 'M',
                                             'P', '3', 0,  0,   0,   0,   c.exponent, '.'};
    ScratchDir dir;
    EXPECT_EQ(rig.engine->base_CopyFromMemory(kCard, "A.MP3", dir.file("a")), c.result);
    if (c.result) {
      EXPECT_TRUE(rig.seen.errors.empty());
    } else {
      EXPECT_EQ(rig.seen.errorCodes(), std::vector<int>{27});
      EXPECT_EQ(rig.seen.errors[0].second, messageText(1034));
    }
  }
}

// Stop asked while the data arrive: the transfer ends between blocks without a report, the link
// leaves its data phase, and after the disconnect the next copy works.
TEST(Receive, StopBetweenBlocks) {
  for (int kind : {kLinkUsb, kLinkEcp}) {
    SCOPED_TRACE(kind);
    SimRig rig;
    rig.engine->LinkKind = kind;
    rig.sim.player.profile().blockExponent = 3;
    const Bytes data = patterned(40 * 4096);
    putFile(rig, "\\", "LONG.MP3", data);
    ASSERT_EQ(rig.engine->base_Connect(), 1);
    rig.engine->transferState().usbIbg = 1;  // lets time pass on USB, so progress is reported
    rig.seen.afterReceived = [&] {
      if (rig.seen.received.size() == 2) rig.engine->StopRequested = 1;  // after 16 blocks
    };
    ScratchDir dir;
    EXPECT_EQ(rig.engine->base_CopyFromMemory(kCard, "LONG.MP3", dir.file("long")), 0);
    EXPECT_TRUE(rig.seen.errors.empty());
    EXPECT_TRUE(std::filesystem::is_empty(dir.path()));  // no part of the file is left
    EXPECT_TRUE(rig.engine->transferState().usbCommandPhase);
    rig.engine->base_Disconnect();
    EXPECT_EQ(rig.seen.messages.back(), messageText(1192));

    rig.seen.afterReceived = nullptr;
    ASSERT_EQ(rig.engine->base_Connect(), 1);
    rig.engine->transferState().usbIbg = 1;
    ASSERT_EQ(rig.engine->base_CopyFromMemory(kCard, "LONG.MP3", dir.file("long")), 1);
    EXPECT_TRUE(ScratchDir::read(dir.file("long")) == data);
    EXPECT_EQ(rig.seen.received.back().current, data.size());
  }
}

// A receive that fails at any stage leaves the PC file it was to replace as it was, and no
// temporary file in its folder or in the temporary folder; one that succeeds replaces it.
enum class Stage { NoAnswer, GarbledReply, Missing, Stopped, ShortData, LinkLost, Complete };

struct FailureCase {
  const char* name;
  Stage stage;
};

void PrintTo(const FailureCase& c, std::ostream* os) { *os << c.name; }

class ReceiveFailure
    : public ::testing::TestWithParam<std::tuple<FailureCase, bool /*convert*/, int /*link*/>> {};

TEST_P(ReceiveFailure, ExistingFileStaysAsItWasAndNoTemporaryFileRemains) {
  const auto [c, convert, linkKind] = GetParam();
  ScratchDir dir;
  ScratchDir temporary;
  plyrlink::test::EnvGuard env;
  env.set("TMPDIR", temporary.path().c_str());
  SimRig rig("QX-51");  // asks for the file without changing directory first
  rig.engine->LinkKind = linkKind;
  rig.engine->Sc4ToWav = convert;
  rig.sim.player.profile().blockExponent = 3;  // 4096-byte blocks, progress every 16
  Bytes data(512, 0x55);                       // a voice recording behind a header
  const Bytes recorded = patterned(40 * 4096);
  data.push_back(0x02);
  data.push_back(0xB2);
  data.push_back(0x2C);
  data.insert(data.end(), recorded.begin(), recorded.end());
  const std::string playerName = convert ? "LONG.SC4" : "LONG.MP3";
  putFile(rig, "\\", playerName, data);
  ASSERT_EQ(rig.engine->base_Connect(), 1);
  ASSERT_EQ(rig.engine->base_ListRootDir(kCard), 1);
  rig.engine->transferState().usbIbg = 1;  // lets time pass on USB, so progress is reported

  // The file the user already has under the name the receive writes.
  const std::string kept = convert ? "KEEP.WAV" : "keep.mp3";
  const Bytes old = {'p', 'r', 'e', 'c', 'i', 'o', 'u', 's'};
  dir.write(kept, old);

  Faults& faults = rig.sim.player.faults();
  switch (c.stage) {
    case Stage::NoAnswer:
      faults.noAnswer = true;
      break;
    case Stage::GarbledReply:
      faults.wrongByte = true;
      break;
    case Stage::Missing:
      ASSERT_EQ(rig.memory(Memory::Card).deleteFile("\\", playerName), FatStatus::Ok);
      break;
    case Stage::Stopped:
      rig.seen.afterReceived = [&] {
        if (rig.seen.received.size() == 2) rig.engine->StopRequested = 1;
      };
      break;
    case Stage::ShortData: {
      // The reply announces ten blocks more than the player then sends.
      std::string reply = {'#', '\0', static_cast<char>(playerName.size() + 9), ':', 'S', 'R'};
      reply += playerName;
      const uint32_t announced = static_cast<uint32_t>(data.size() + 10 * 4096);
      for (int shift : {24, 16, 8, 0}) reply += static_cast<char>(announced >> shift);
      reply += "\3.";
      faults.replyOverride.assign(reply.begin(), reply.end());
      break;
    }
    case Stage::LinkLost:
      rig.seen.afterReceived = [&] {
        if (rig.seen.received.size() == 2) faults.dropped = true;
      };
      break;
    case Stage::Complete:
      break;
  }
  const int result =
      rig.engine->base_CopyFromMemory(kCard, playerName, dir.file(convert ? "keep.sc4" : kept));

  EXPECT_EQ(result, c.stage == Stage::Complete);
  EXPECT_EQ(ScratchDir::read(dir.file(kept)).size(), c.stage != Stage::Complete ? old.size()
                                                     : convert ? 48 + recorded.size() + 3
                                                               : data.size());
  if (c.stage != Stage::Complete) {
    EXPECT_TRUE(ScratchDir::read(dir.file(kept)) == old);
  }
  std::vector<std::string> files;
  for (const auto& entry : std::filesystem::directory_iterator(dir.path()))
    files.push_back(entry.path().filename().string());
  EXPECT_EQ(files, std::vector<std::string>{kept});
  EXPECT_TRUE(std::filesystem::is_empty(temporary.path()));
}

INSTANTIATE_TEST_SUITE_P(
    Receive, ReceiveFailure,
    ::testing::Combine(::testing::Values(FailureCase{"NoAnswer", Stage::NoAnswer},
                                         FailureCase{"GarbledReply", Stage::GarbledReply},
                                         FailureCase{"Missing", Stage::Missing},
                                         FailureCase{"Stopped", Stage::Stopped},
                                         FailureCase{"ShortData", Stage::ShortData},
                                         FailureCase{"LinkLost", Stage::LinkLost},
                                         FailureCase{"Complete", Stage::Complete}),
                       ::testing::Bool(), ::testing::Values(kLinkUsb, kLinkEcp)),
    [](const auto& info) {
      return std::string(std::get<0>(info.param).name) +
             (std::get<1>(info.param) ? "_converted_" : "_plain_") +
             (std::get<2>(info.param) == kLinkUsb ? "usb" : "ecp");
    });

TEST(Receive, UnwritableTargetIsReported) {
  SimRig rig;
  rig.engine->LinkKind = kLinkUsb;
  putFile(rig, "\\", "A.MP3", patterned(10));
  ASSERT_EQ(rig.engine->base_Connect(), 1);
  ScratchDir dir;
  EXPECT_EQ(rig.engine->base_CopyFromMemory(kCard, "A.MP3", dir.file("no/folder/a")), 0);
  EXPECT_EQ(rig.seen.errorCodes(), std::vector<int>{63});
  EXPECT_EQ(rig.seen.errors[0].second, messageText(1061));
}

}  // namespace
