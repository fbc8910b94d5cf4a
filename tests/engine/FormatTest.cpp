// Formatting a memory of the simulated player: the frame, the fresh volume as fsck.fat and mdir
// see it, the card information page in block 0 of a card, the voice coder's tables of QX-L
// players, refusals, and a stop at each step.

#include <gtest/gtest.h>

#include <algorithm>
#include <span>
#include <sstream>

#include "FileRig.h"
#include "LinkCase.h"
#include "engine/VoiceTables.h"
#include "platform/Messages.h"

using namespace plyrlink;
using namespace plyrtest;

namespace {

// The SmartMedia card information structure as the format writes it into block 0.
Bytes cardInformationPage() {
  const char* structure =
      "01 03 D9 01 FF 18 02 DF 01 20 04 00 00 00 00 21 02 04 01 22 02 01 01 22 03 02 04 07 1A 05 "
      "01 03 00 02 0F 1B 08 C0 C0 A1 01 55 08 00 20 1B 0A C1 41 99 01 55 64 F0 FF FF 20 1B 0C 82 "
      "41 18 EA 61 F0 01 07 F6 03 01 EE 1B 0C 83 41 18 EA 61 70 01 07 76 03 01 EE 15 14 05 00 20 "
      "20 20 20 20 20 20 00 20 20 20 20 00 30 2E 30 00 FF 14 00 FF";
  Bytes half;
  std::istringstream in(structure);
  unsigned byte;
  while (in >> std::hex >> byte) half.push_back(static_cast<uint8_t>(byte));
  EXPECT_EQ(half.size(), 110u);
  half.resize(256, 0);
  Bytes page = half;
  page.insert(page.end(), half.begin(), half.end());
  const Bytes spare = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x00, 0x00,
                       0x0C, 0xCC, 0xC3, 0x00, 0x00, 0x0C, 0xCC, 0xC3};
  page.insert(page.end(), spare.begin(), spare.end());
  return page;
}

bool startsWith(const Bytes& stored, std::span<const uint8_t> table) {
  return stored.size() >= table.size() && std::equal(table.begin(), table.end(), stored.begin());
}

Bytes blockZero(FileRig& f, int memory) {
  const auto page = f.state().pages.read(simMemory(memory), 0);
  return Bytes(page.begin(), page.end());
}

// A memory holding a file, a directory with a file in it, and a label.
void fill(FileRig& f, int memory) {
  f.put(memory, "\\", "SONG.MP3", u"A song.mp3", patterned(70000));
  f.makeDir(memory, "\\", u"Albums");
  f.put(memory, "\\ALBUMS", "B.MP3");
  ASSERT_EQ(f.volume(memory).setLabel("FULL"), plyrsim::FatStatus::Ok);
}

class FormatOnEachLink : public ::testing::TestWithParam<LinkCase> {};

TEST_P(FormatOnEachLink, MemoryIsEmptyAndCarriesWhatTheModelNeeds) {
  REQUIRE_FAT_TOOLS();
  for (int memory : {kCard, kInternal}) {
    SCOPED_TRACE(memory);
    FileRig f("QX-L", GetParam().kind, GetParam().driverManaged);
    fill(f, memory);
    ASSERT_TRUE(f.connect());
    ASSERT_EQ(f.engine().base_ListRootDir(memory), 1);
    ASSERT_GT(f.engine().fileList(memory).count, 0);
    f.rig.seen.messages.clear();

    ASSERT_EQ(f.engine().base_FormatMemory(memory), 1) << f.firstError();
    EXPECT_TRUE(f.rig.seen.errors.empty());
    const auto formats = f.framesOf('F');
    ASSERT_EQ(formats.size(), 1u);
    const uint8_t m = memory == kCard ? 'S' : 'M';
    EXPECT_EQ(formats[0], (Bytes{'#', 0x00, 0x04, ':', m, 'F', '.'}));
    EXPECT_EQ(f.rig.seen.messages.front(), messageText(1046));
    EXPECT_EQ(f.rig.seen.messages.back(), messageText(1026));
    // Listed again: nothing there.
    EXPECT_EQ(f.engine().fileList(memory).count, 0);
    EXPECT_EQ(f.engine().listing(memory).rootLength, 0u);
    if (memory == kCard) {
      EXPECT_EQ(blockZero(f, kCard), cardInformationPage());
      EXPECT_TRUE(f.state().encodingTable.empty());
    } else {
      // The player keeps the tables as they arrived, padded to whole blocks.
      EXPECT_TRUE(startsWith(f.state().encodingTable, encodingTable()));
      EXPECT_TRUE(startsWith(f.state().decodingTable, decodingTable()));
    }
    f.engine().base_Disconnect();

    const std::string image = f.image(memory);
    expectClean(image);
    const ToolResult dir = mdirImage(image, "::/");
    EXPECT_NE(dir.output.find("No files"), std::string::npos) << dir.output;
    EXPECT_EQ(dir.output.find("FULL"), std::string::npos) << dir.output;
  }
}

INSTANTIATE_TEST_SUITE_P(Format, FormatOnEachLink,
                         ::testing::Values(LinkCase{kLinkUsb, true}, LinkCase{kLinkEcp, true},
                                           LinkCase{kLinkEpp, false}),
                         linkCaseName);

// Outside the QX-L family the internal memory gets no voice tables and no page is written.
TEST(Format, OtherModelsWriteNothingAfterTheVolume) {
  FileRig f("QX-63");
  fill(f, kInternal);
  ASSERT_TRUE(f.connect());
  ASSERT_EQ(f.engine().base_FormatMemory(kInternal), 1) << f.firstError();
  EXPECT_TRUE(f.state().encodingTable.empty());
  EXPECT_EQ(f.state().pages.written(), 0u);
  std::vector<plyrsim::FatEntryInfo> entries;
  ASSERT_EQ(f.volume(kInternal).list("\\", entries), plyrsim::FatStatus::Ok);
  EXPECT_TRUE(entries.empty());
}

// A refusal keeps the files; a player that formats and never answers leaves an empty card.
TEST(Format, RefusalAndSilenceAreReported) {
  struct Case {
    const char* what;
    void (*arrange)(plyrsim::PlayerState&, plyrsim::Faults&);
    int code;
    int message;
    bool keepsFiles;
  } cases[] = {
      {"no card", [](plyrsim::PlayerState& s, plyrsim::Faults&) { s.cardPresent = false; }, 20,
       1047, true},
      {"no answer", [](plyrsim::PlayerState&, plyrsim::Faults& x) { x.noAnswer = true; }, 6, 1048,
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    FileRig f("QX-L");
    fill(f, kCard);
    ASSERT_TRUE(f.connect());
    c.arrange(f.state(), f.rig.sim.player.faults());
    EXPECT_EQ(f.engine().base_FormatMemory(kCard), 0);
    ASSERT_EQ(f.rig.seen.errorCodes(), std::vector<int>{c.code});
    EXPECT_EQ(f.firstError(), messageText(c.message));
    plyrsim::FatEntryInfo info;
    EXPECT_EQ(f.volume(kCard).find("\\", "SONG.MP3", info) == plyrsim::FatStatus::Ok, c.keepsFiles);
  }
}

// A stop from another thread: before the request nothing happens; after the player formatted,
// the card is left empty and consistent without its page, and nothing is reported.
TEST(Format, StopEndsTheFormatAtTheNextStep) {
  REQUIRE_FAT_TOOLS();
  struct Case {
    int stopAtMessage;
    bool formatted;
  } cases[] = {{1046, false}, {1121, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.stopAtMessage);
    FileRig f("QX-L");
    fill(f, kCard);
    ASSERT_TRUE(f.connect());
    f.rig.seen.afterMessage = [&](const std::string& text) {
      if (text == messageText(c.stopAtMessage)) stopFromAnotherThread(f.engine());
    };
    EXPECT_EQ(f.engine().base_FormatMemory(kCard), 0);
    EXPECT_TRUE(f.rig.seen.errors.empty());
    EXPECT_EQ(f.framesOf('F').size(), c.formatted ? 1u : 0u);
    EXPECT_EQ(f.state().pages.written(), 0u);
    plyrsim::FatEntryInfo info;
    EXPECT_EQ(f.volume(kCard).find("\\", "SONG.MP3", info) == plyrsim::FatStatus::Ok, !c.formatted);
    f.engine().base_Disconnect();
    expectClean(f.image(kCard));
  }
}

}  // namespace
