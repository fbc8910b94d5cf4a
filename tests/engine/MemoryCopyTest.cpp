// Copying files between the simulated player's memories: sizes around the 512-byte block on both
// kinds of link, the progress figures, what outside tools find on the target image, and refusals.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "FatVolume.h"
#include "ScratchDir.h"
#include "SimRig.h"
#include "platform/Messages.h"

using namespace plyrlink;
using plyrsim::FatStatus;
using plyrsim::Memory;
using plyrtest::ScratchDir;
using plyrtest::SimRig;
using Bytes = std::vector<uint8_t>;

namespace {

constexpr int kCard = 1;
constexpr int kInternal = 2;
constexpr uint16_t kDate = 0x2E21;  // 2003-01-01
constexpr uint16_t kTime = 0x6000;  // 12:00:00

Bytes patterned(size_t n) {
  Bytes data(n);
  for (size_t i = 0; i < n; ++i) data[i] = static_cast<uint8_t>(i * 7 + (i >> 9) * 13);
  return data;
}

Memory simMemory(int memory) { return memory == kCard ? Memory::Card : Memory::Internal; }

void putFile(SimRig& rig, int memory, const std::string& name, const Bytes& data) {
  plyrsim::FatFileWriter writer;
  ASSERT_EQ(rig.memory(simMemory(memory)).createFile("\\", name, u"", kDate, kTime, writer),
            FatStatus::Ok);
  ASSERT_EQ(writer.write(data.data(), data.size()), FatStatus::Ok);
  writer.close();
}

bool toolAvailable(const char* tool) {
  return std::system(("command -v " + std::string(tool) + " >/dev/null 2>&1").c_str()) == 0;
}

// A connected player with 512-byte blocks and both memories listed.
struct TransferRig {
  explicit TransferRig(int linkKind, bool driverManaged = true)
      : rig("QX-48V", driverManaged, plyrtest::Memories::ImageFiles) {
    rig.sim.player.profile().blockExponent = 0;
    rig.engine->LinkKind = linkKind;
  }
  bool connectAndList() {
    if (rig.engine->base_Connect() != 1) return false;
    rig.engine->transferState().usbIbg = 1;  // USB pacing moves the virtual clock
    return rig.engine->base_ListRootDir(kCard) == 1 && rig.engine->base_ListRootDir(kInternal) == 1;
  }
  // The file as mcopy reads it from the memory's image, and its modification time.
  std::pair<Bytes, time_t> copyOut(int memory, const std::string& name) {
    const std::string copy = dir.file(name + std::to_string(memory));
    const std::string command = "MTOOLS_SKIP_CHECK=1 mcopy -n -m -i '" +
                                rig.imagePath(simMemory(memory)) + "' '::" + name + "' '" + copy +
                                "' 2>/dev/null";
    if (std::system(command.c_str()) != 0) return {};
    struct stat info {};
    if (::stat(copy.c_str(), &info) != 0) return {};
    return {ScratchDir::read(copy), info.st_mtime};
  }
  SimRig rig;
  ScratchDir dir;
};

struct SizeCase {
  int linkKind;
  bool driverManaged;
  uint32_t size;
  int source;
};

class MemoryCopySizes : public ::testing::TestWithParam<SizeCase> {};

TEST_P(MemoryCopySizes, FileArrivesWithItsBytesAndDate) {
  if (!toolAvailable("fsck.fat") || !toolAvailable("mcopy"))
    GTEST_SKIP() << "fsck.fat and mcopy are needed for this check";
  const SizeCase c = GetParam();
  const int target = c.source == kCard ? kInternal : kCard;
  TransferRig t(c.linkKind, c.driverManaged);
  const Bytes data = patterned(c.size);
  putFile(t.rig, c.source, "SONG.MP3", data);
  ASSERT_TRUE(t.connectAndList());

  ASSERT_EQ(t.rig.engine->base_TransferFile(c.source, "SONG.MP3"), 1)
      << (t.rig.seen.errors.empty() ? "" : t.rig.seen.errors[0].second);
  EXPECT_TRUE(t.rig.seen.errors.empty());
  t.rig.engine->base_Disconnect();

  const std::string image = t.rig.imagePath(simMemory(target));
  EXPECT_EQ(std::system(("fsck.fat -n '" + image + "' >/dev/null 2>&1").c_str()), 0);
  const auto copied = t.copyOut(target, "SONG.MP3");
  const auto original = t.copyOut(c.source, "SONG.MP3");
  EXPECT_TRUE(copied.first == data);
  EXPECT_EQ(copied.second, original.second);
  // Only the target was listed again, and it now holds the file.
  EXPECT_EQ(t.rig.engine->fileList(target).count, 1);

  // Reading and writing each count half: the opening figure, the two between the phases and the
  // closing one (too few blocks for figures in between).
  const auto& p = t.rig.seen.copied;
  ASSERT_EQ(p.size(), 4u);
  const std::vector<std::pair<uint32_t, uint32_t>> figures = {
      {0, c.size}, {c.size / 2, c.size}, {c.size, 2 * c.size}, {c.size, c.size}};
  for (size_t i = 0; i < p.size(); ++i) {
    EXPECT_EQ(std::make_pair(p[i].current, p[i].total), figures[i]) << i;
    EXPECT_EQ(p[i].rate > 0.0, i > 0) << i;
  }
  EXPECT_EQ(p[2].rate, p[1].rate);
}

INSTANTIATE_TEST_SUITE_P(MemoryCopy, MemoryCopySizes,
                         ::testing::Values(SizeCase{kLinkUsb, true, 1000, kCard},
                                           SizeCase{kLinkUsb, true, 1024, kInternal},
                                           SizeCase{kLinkEcp, true, 1000, kInternal},
                                           SizeCase{kLinkEcp, true, 1024, kCard}),
                         [](const auto& info) {
                           return std::to_string(info.param.linkKind) + "_" +
                                  std::to_string(info.param.size) + "_from_" +
                                  std::to_string(info.param.source);
                         });

// A name the target already lists is refused before anything is sent.
TEST(MemoryCopy, SameNameOnTheTarget) {
  TransferRig t(kLinkUsb);
  putFile(t.rig, kCard, "SONG.MP3", patterned(100));
  putFile(t.rig, kInternal, "SONG.MP3", patterned(10));
  ASSERT_TRUE(t.connectAndList());
  const size_t frames = t.rig.sim.player.commands().size();
  EXPECT_EQ(t.rig.engine->base_TransferFile(kCard, "song.mp3"), 0);
  EXPECT_EQ(t.rig.seen.errorCodes(), std::vector<int>{48});
  EXPECT_EQ(t.rig.seen.errors[0].second, messageText(1109));
  EXPECT_EQ(t.rig.sim.player.commands().size(), frames);
}

// The copy carries the date and time of the entry the player read, which the caller names by
// its 8.3 name while its long name differs.
TEST(MemoryCopy, CopyKeepsTheDateOfTheEntryRead) {
  TransferRig t(kLinkUsb);
  plyrsim::FatFileWriter writer;
  ASSERT_EQ(t.rig.memory(Memory::Card)
                .createFile("\\", "LONGSO~1.MP3", u"Long song.mp3", kDate, kTime, writer),
            FatStatus::Ok);
  const Bytes data = patterned(700);
  ASSERT_EQ(writer.write(data.data(), data.size()), FatStatus::Ok);
  writer.close();
  ASSERT_TRUE(t.connectAndList());
  ASSERT_EQ(t.rig.engine->base_TransferFile(kCard, "LONGSO~1.MP3"), 1);
  plyrsim::FatEntryInfo copy;
  ASSERT_EQ(t.rig.memory(Memory::Internal).find("\\", std::string_view("LONGSO~1.MP3"), copy),
            FatStatus::Ok);
  EXPECT_EQ(copy.date, kDate);
  EXPECT_EQ(copy.time, kTime);
}

TEST(MemoryCopy, MissingSourceFile) {
  TransferRig t(kLinkUsb);
  ASSERT_TRUE(t.connectAndList());
  EXPECT_EQ(t.rig.engine->base_TransferFile(kCard, "NONE.MP3"), 0);
  EXPECT_EQ(t.rig.seen.errorCodes(), std::vector<int>{55});
  EXPECT_EQ(t.rig.seen.errors[0].second, messageText(1066));
}

TEST(MemoryCopy, WriteProtectedCard) {
  TransferRig t(kLinkUsb);
  putFile(t.rig, kInternal, "SONG.MP3", patterned(100));
  ASSERT_TRUE(t.connectAndList());
  t.rig.engine->WriteProtected = true;
  EXPECT_EQ(t.rig.engine->base_TransferFile(kInternal, "SONG.MP3"), 0);
  EXPECT_EQ(t.rig.seen.errorCodes(), std::vector<int>{103});
  plyrsim::FatEntryInfo info;
  EXPECT_NE(t.rig.memory(Memory::Card).find("\\", "SONG.MP3", info), FatStatus::Ok);
}

// A stop from another thread as the copy starts to be written or half-way through ends it at the
// next block without a report; the target memory stays consistent and the next operation works.
TEST(MemoryCopy, StopWhileWritingLeavesTheTargetClean) {
  if (!toolAvailable("fsck.fat")) GTEST_SKIP() << "fsck.fat is needed for this check";
  struct Case {
    int kind;
    bool halfWay;  // else as the writing starts
  } cases[] = {{kLinkUsb, true}, {kLinkUsb, false}, {kLinkEcp, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.kind << (c.halfWay ? " half-way" : " at the start"));
    TransferRig t(c.kind);
    const Bytes data = patterned(300000);
    putFile(t.rig, kInternal, "LONG.MP3", data);
    ASSERT_TRUE(t.connectAndList());
    // Writing starts after the figure (size, 2 x size); its own figures then count from size / 2
    // to size.
    bool writing = false;
    size_t stoppedAfter = 0;
    t.rig.seen.afterCopied = [&] {
      const auto& last = t.rig.seen.copied.back();
      writing = writing || last.total == 2 * data.size();
      const bool now =
          writing &&
          (!c.halfWay || (last.current > data.size() * 3 / 4 && last.current < data.size()));
      if (stoppedAfter == 0 && now) {
        stoppedAfter = t.rig.seen.copied.size();
        plyrtest::stopFromAnotherThread(*t.rig.engine);
      }
    };
    EXPECT_EQ(t.rig.engine->base_TransferFile(kInternal, "LONG.MP3"), 0);
    ASSERT_NE(stoppedAfter, 0u);
    EXPECT_TRUE(t.rig.seen.errors.empty());
    EXPECT_EQ(t.rig.seen.copied.size(), stoppedAfter);  // no block after the stop
    t.rig.engine->base_Disconnect();
    const std::string fsck = "fsck.fat -n '" + t.rig.imagePath(Memory::Card) + "' >/dev/null";
    EXPECT_EQ(std::system(fsck.c_str()), 0);

    t.rig.seen.afterCopied = nullptr;
    ASSERT_TRUE(t.connectAndList());
    EXPECT_EQ(t.rig.engine->base_GetPlayerStatus(), 1);
  }
}

}  // namespace
