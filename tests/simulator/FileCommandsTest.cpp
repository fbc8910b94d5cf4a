// Files to and from the player: file information and its replies, the data phase on each link
// (acknowledgements, ECC sectors, padding), the old 'W' form, and reading a file in blocks.

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <random>

#include "ScratchDir.h"
#include "SimTestSupport.h"

namespace plyrsim::test {
namespace {

// Memory sizes in bytes, internal first and card second: 8 MiB and 4 MiB. The case of a file too
// large for the card depends on them, since its 5 MiB must exceed the card.
const MemorySetup kSmall{8u << 20, 4u << 20, {}};
// Block sizes are 512 shifted left by the exponent: 512 << 5 is 16384, and exponent 4 gives the 8
// KiB blocks expected of QX-RA below.
constexpr size_t kBlock = 16384;  // exponent 5

// One player on a virtual clock, built anew for each case so that no stored file or open transfer
// carries over. The clock is declared before the player because members are initialised in that
// order and the player takes its source from the clock.
struct Rig {
  explicit Rig(const char* model) : player(profileFor(model), clock.source(), kSmall) {}
  FatVolume& internal() { return *player.memory(Memory::Internal); }
  VirtualClock clock;
  Player player;
};

// The reply holds the status at byte 4, a big-endian word that is zero here at bytes 5 to 8, the
// block exponent at byte 9 and '.' at the end; the twelve-byte form has one more byte before that
// '.'. Only status 0 opens the data phase.
TEST(Upload, ReplyTellsWhetherTheFileCanBeStored) {
  struct Case {
    const char* name;
    const char* model;
    uint8_t memory;
    uint32_t size;
    uint8_t status;
    size_t replyLength;
    uint8_t blockExponent;
  };
  const Case cases[] = {
      {"accepted", "QX-48V", 'M', 100, 0, 11, 5},
      {"twelve bytes and 8 KiB blocks on QX-RA", "QX-RA", 'M', 100, 0, 12, 4},
      {"name exists", "QX-48V", 'M', 5, 3, 11, 5},
      {"larger than the card", "QX-48V", 'S', 5u << 20, 2, 11, 5},
      {"no card", "QX-48V", 'S', 100, 4, 11, 5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Rig rig(c.model);
    putFile(rig.internal(), "\\", "OLD.MP3", pattern(5));
    // The expected status also sets the scene: 4 takes the card out, and 3 below picks the name
    // that is already stored.
    rig.player.state().cardPresent = c.status != 4;
    const std::string name = c.status == 3 ? "OLD.MP3" : "NEW.MP3";
    feed(rig.player, fileInfo(c.memory, name, c.size));
    const Bytes reply = drain(rig.player);
    ASSERT_EQ(reply.size(), c.replyLength);
    EXPECT_EQ(reply[4], c.status);
    EXPECT_EQ(readBe32(reply, 5), 0u);
    EXPECT_EQ(reply[9], c.blockExponent) << "block exponent";
    EXPECT_EQ(reply.back(), '.');
    EXPECT_EQ(rig.player.inDataPhase(), c.status == 0);
  }
}

TEST(Upload, LongFormStoresNamesDateAndData) {
  Rig rig("QX-48V");
  // 40000 bytes are two whole blocks and 7232 bytes more, so the third transfer carries 9152 bytes
  // of padding. The player has to cut the file at the announced size, or the comparison at the end
  // would find the zeros.
  const Bytes data = pattern(40000);
  feed(rig.player, fileInfo('M', "MYSONG~1.MP3", 40000, u"My song.mp3"), Link::Usb);
  // Draining here also empties the output, so that the later check for zero available bytes speaks
  // for the data phase alone.
  ASSERT_EQ(drain(rig.player)[4], 0x00);
  // Whole blocks, then the rest padded to a whole block as a USB transfer is.
  Bytes last(data.begin() + 2 * kBlock, data.end());
  last.resize(kBlock, 0);
  feed(rig.player, Bytes(data.begin(), data.begin() + kBlock), Link::Usb);
  feed(rig.player, Bytes(data.begin() + kBlock, data.begin() + 2 * kBlock), Link::Usb);
  feed(rig.player, last, Link::Usb);
  EXPECT_FALSE(rig.player.inDataPhase());
  EXPECT_EQ(rig.player.available(), 0u) << "no acknowledgements on USB";

  FatEntryInfo info;
  // The lookup goes by the long name and the read below by the short one, so both must lead to the
  // same entry.
  ASSERT_EQ(rig.internal().find("\\", std::string_view("My song.mp3"), info), FatStatus::Ok);
  EXPECT_EQ(info.shortName, "MYSONG~1.MP3");
  EXPECT_EQ(info.longName, u"My song.mp3");
  EXPECT_EQ(info.date, kDate);
  EXPECT_EQ(info.time, kTime);
  EXPECT_EQ(fileBytes(rig.internal(), "\\", "MYSONG~1.MP3"), data);
}

// Block-acknowledging models answer ':' after each whole block on a parallel link only.
TEST(Upload, BlockAcknowledgements) {
  struct Case {
    const char* model;
    Link link;
    size_t acks;
  };
  // With 32868 bytes the loop sends two whole blocks and a tail of 100 bytes. The tail completes
  // the file but earns no ':', hence two acknowledgements and not three.
  for (const Case& c : {Case{"DVO", Link::Parallel, 2}, Case{"DVO", Link::Usb, 0},
                        Case{"QX-48V", Link::Parallel, 0}}) {
    SCOPED_TRACE(c.model);
    Rig rig(c.model);
    const Bytes data = pattern(2 * kBlock + 100);
    feed(rig.player, fileInfo('M', "A.BIN", static_cast<uint32_t>(data.size())), c.link);
    // The reply to the announcement is dropped so that only acknowledgements are collected below.
    drain(rig.player);
    Bytes acks;
    for (size_t at = 0; at < data.size(); at += kBlock) {
      const size_t n = std::min(kBlock, data.size() - at);
      feed(rig.player, Bytes(data.begin() + at, data.begin() + at + n), c.link);
      const Bytes answer = drain(rig.player);
      acks.insert(acks.end(), answer.begin(), answer.end());
    }
    EXPECT_EQ(acks, Bytes(c.acks, ':'));
    EXPECT_EQ(fileBytes(rig.internal(), "\\", "A.BIN"), data);
  }
}

TEST(Upload, EccSectorsAreCheckedOnEachLink) {
  struct Case {
    const char* model;
    Link link;
    bool corrupt;
    Bytes answers;  // what the player says during the data phase
  };
  const Case cases[] = {
      {"DVO", Link::Parallel, false, {':'}}, {"QX-48V", Link::Usb, false, {}},
      {"DVO", Link::Parallel, true, {'N'}},  // refused at the end of the first block
      {"QX-48V", Link::Usb, true, {}},       {"QX-48V", Link::Parallel, true, {}},
  };
  const Bytes data = pattern(kBlock + 1000);
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.model) + (c.link == Link::Usb ? " usb" : " parallel") +
                 (c.corrupt ? " corrupt" : ""));
    Rig rig(c.model);
    // With this set, the player expects the data phase in sectors with check bytes instead of
    // plain data.
    rig.player.state().eccMode = true;
    feed(rig.player, fileInfo('M', "E.BIN", static_cast<uint32_t>(data.size())), c.link);
    drain(rig.player);
    Bytes wire = eccSectors(data, c.link);
    // Flips one bit in the fourth sector, at offset 3 * 518 + 100 = 1654 on a parallel link or 3 *
    // 576 + 100 = 1828 on USB. Even a single wrong bit is expected to be refused, not repaired.
    if (c.corrupt) wire[3 * (c.link == Link::Usb ? 576 : 518) + 100] ^= 0x10;
    // 32 sectors of 512 data bytes make one block of 16384; on the wire each takes 518 bytes on a
    // parallel link and 576 on USB.
    const size_t firstBlock = 32 * (c.link == Link::Usb ? 576 : 518);
    feed(rig.player, Bytes(wire.begin(), wire.begin() + firstBlock), c.link);
    const Bytes answers = drain(rig.player);
    // A refusal can end the data phase with the first block. The rest is sent only while the
    // player still expects data, as otherwise those bytes would arrive where a frame should begin.
    if (rig.player.inDataPhase())
      feed(rig.player, Bytes(wire.begin() + firstBlock, wire.end()), c.link);
    EXPECT_EQ(answers, c.answers);
    EXPECT_FALSE(rig.player.inDataPhase());
    EXPECT_EQ(fileBytes(rig.internal(), "\\", "E.BIN"), c.corrupt ? Bytes{} : data);
    EXPECT_EQ(rig.player.state().eccRefusals, c.corrupt ? 1 : 0);
    // Exactly 37 bytes also shows that the remaining sectors drew no answer, because the output
    // was not drained after they were sent.
    feed(rig.player, frame({'Y'}), c.link);
    EXPECT_EQ(drain(rig.player).size(), 37u) << "frames again after the data phase";
  }
}

// The old form: the frame comes back with the block exponent, the docking-station check is
// answered, blocks are acknowledged and the end byte gets one closing byte.
TEST(Upload, OldFormOnAParallelLink) {
  Rig rig("QX-L75");
  putFile(rig.internal(), "\\", "OLD.MP3", pattern(5));
  const Bytes data = pattern(1000);
  // After the name come four bytes that carry the date checked below, then the size in big-endian
  // order: 0x000003E8 is 1000.
  const Bytes request = frame(concat({Bytes{'M', 'W'}, bytesOf("SONG.MP3"),
                                      Bytes{0x2E, 0xB1, 0x6D, 0xAF, 0x00, 0x00, 0x03, 0xE8}}));
  feed(rig.player, request);
  // The reply is the request with the exponent put in before the final '.'. Exponent 0 means
  // blocks of 512 bytes, so the 1000 bytes go out as 512 and 488.
  EXPECT_EQ(drain(rig.player), concat({Bytes(request.begin(), request.end() - 1), Bytes{0, '.'}}));
  feed(rig.player, bytesOf(":D."));
  EXPECT_EQ(drain(rig.player), bytesOf(":D."));
  feed(rig.player, Bytes(data.begin(), data.begin() + 512));
  EXPECT_EQ(drain(rig.player), Bytes{':'});
  // The short last block and the end byte go together and draw a single byte: the 488 bytes get no
  // acknowledgement of their own.
  feed(rig.player, concat({Bytes(data.begin() + 512, data.end()), Bytes{'.'}}));
  EXPECT_EQ(drain(rig.player).size(), 1u) << "the closing byte";
  EXPECT_FALSE(rig.player.inDataPhase());
  FatEntryInfo info;
  ASSERT_EQ(rig.internal().find("\\", std::string_view("SONG.MP3"), info), FatStatus::Ok);
  EXPECT_EQ(info.date, kDate);
  EXPECT_EQ(fileBytes(rig.internal(), "\\", "SONG.MP3"), data);

  const Bytes exists = frame(concat({Bytes{'M', 'W'}, bytesOf("OLD.MP3"),
                                     Bytes{0x2E, 0xB1, 0x6D, 0xAF, 0x00, 0x00, 0x00, 0x01}}));
  feed(rig.player, exists);
  // Byte 6 is the first character of the name, after the four header bytes and the two command
  // letters; '?' in its place means the name is taken.
  EXPECT_EQ(drain(rig.player)[6], '?');
  // The announced size of 0x7F000000 bytes is far beyond the 8 MiB of internal memory.
  const Bytes tooBig = frame(concat({Bytes{'M', 'W'}, bytesOf("BIG.MP3"),
                                     Bytes{0x2E, 0xB1, 0x6D, 0xAF, 0x7F, 0x00, 0x00, 0x00}}));
  feed(rig.player, tooBig);
  const Bytes noRoom = drain(rig.player);
  ASSERT_EQ(noRoom.size(), tooBig.size() + 1);
  // The reply ends with four size bytes, the exponent and '.', so this range is the size field.
  // Zeros there refuse the file, and no data phase follows.
  EXPECT_EQ(Bytes(noRoom.end() - 6, noRoom.end() - 2), Bytes(4, 0));
  EXPECT_FALSE(rig.player.inDataPhase());
}

// An empty file is complete with its announcement; the old form's check and end byte may
// still follow.
TEST(Upload, EmptyFiles) {
  const Bytes oldForm =
      frame(concat({Bytes{'M', 'W'}, bytesOf("E.MP3"), Bytes{0x2E, 0xB1, 0x6D, 0xAF, 0, 0, 0, 0}}));
  struct Case {
    const char* name;
    const char* model;
    Bytes request;
    Bytes then;
    Bytes answers;  // after the reply to the request
  };
  // In the second case ":D.." is the check ":D." followed by the end byte '.'; the check is echoed
  // and the end byte answered with ':'. The third case sends neither, so the next frame must not
  // be mistaken for them.
  const Case cases[] = {
      {"new form", "QX-48V", fileInfo('M', "E.MP3", 0), {}, {}},
      {"old form with check and end byte", "QX-L75", oldForm, bytesOf(":D.."),
       concat({bytesOf(":D."), Bytes{':'}})},
      {"old form, a frame at once", "QX-L75", oldForm, {}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Rig rig(c.model);
    feed(rig.player, c.request);
    drain(rig.player);
    feed(rig.player, c.then);
    EXPECT_EQ(drain(rig.player), c.answers);
    feed(rig.player, frame({'Y'}));
    EXPECT_EQ(drain(rig.player).size(), 37u);
    FatEntryInfo info;
    ASSERT_EQ(rig.internal().find("\\", std::string_view("E.MP3"), info), FatStatus::Ok);
    EXPECT_EQ(info.size, 0u);
  }
}

// Runs a shell command and returns what it wrote to standard output, or an empty string if it
// could not be started. The exit status is dropped, so a failing command shows only through
// missing text.
std::string output(const std::string& command) {
  std::string out;
  if (FILE* pipe = ::popen(command.c_str(), "r")) {
    char buffer[256];
    while (std::fgets(buffer, sizeof buffer, pipe)) out += buffer;
    ::pclose(pipe);
  }
  return out;
}

// Memories in image files: made on first use, kept for the next player, readable by the
// outside FAT tools.
TEST(Upload, ImageFilesPassFsckAndMtools) {
  if (std::system("command -v fsck.fat >/dev/null && command -v mcopy >/dev/null") != 0)
    GTEST_SKIP() << "fsck.fat and mtools are needed";
  plyrtest::ScratchDir dir;
  const std::string card = dir.file("card.img");
  const Bytes data = pattern(50000);
  {
    // This scope ends the first player before the outside tools and the second player open the
    // image.
    VirtualClock clock;
    Player player(profileFor("DVO"), clock.source(), MemorySetup{0, 0, dir.path().string()});
    feed(player, fileInfo('S', "MYSONG~1.MP3", 50000, u"My song.mp3"), Link::Usb);
    ASSERT_EQ(drain(player)[4], 0x00);
    for (size_t at = 0; at < data.size(); at += kBlock) {
      // 50000 bytes make three whole blocks and 848 bytes, so the fourth pass pads its block to
      // full length.
      Bytes block(data.begin() + at, data.begin() + std::min(data.size(), at + kBlock));
      block.resize(kBlock, 0);
      feed(player, block, Link::Usb);
    }
    EXPECT_FALSE(player.inDataPhase());
  }
  EXPECT_FALSE(std::filesystem::exists(dir.file("internal.img"))) << "never used";
  // With -n the check only reads the image, and exit status 0 means that it found no errors.
  EXPECT_EQ(std::system(("fsck.fat -n '" + card + "' >/dev/null 2>&1").c_str()), 0);
  EXPECT_NE(output("mdir -i '" + card + "' ::").find("My song.mp3"), std::string::npos);
  ASSERT_EQ(
      std::system(("mcopy -n -i '" + card + "' ::MYSONG~1.MP3 '" + dir.file("out") + "'").c_str()),
      0);
  EXPECT_EQ(plyrtest::ScratchDir::read(dir.file("out")), data);

  VirtualClock clock;
  // A second player on the same directory must find the file in the existing image and not start
  // with an empty card.
  Player again(profileFor("DVO"), clock.source(), MemorySetup{0, 0, dir.path().string()});
  EXPECT_EQ(fileBytes(*again.memory(Memory::Card), "\\", "MYSONG~1.MP3"), data);
}

TEST(Upload, LinkResetAbandonsAPartFile) {
  Rig rig("QX-63");
  // Three blocks are announced and one is sent, so the reset comes with the file open. Afterwards
  // no entry may remain under its name, not even a short one.
  feed(rig.player, fileInfo('M', "HALF.BIN", 3 * kBlock), Link::Usb);
  drain(rig.player);
  feed(rig.player, pattern(kBlock), Link::Usb);
  rig.player.linkReset();
  EXPECT_FALSE(rig.player.inDataPhase());
  FatEntryInfo info;
  EXPECT_EQ(rig.internal().find("\\", std::string_view("HALF.BIN"), info), FatStatus::NotFound);
  feed(rig.player, frame({'Y'}), Link::Usb);
  EXPECT_EQ(drain(rig.player).size(), 37u);
}

// A file of one block and one byte: the reply, then on USB both blocks at once, on a parallel
// link the first block after the fetch and the second after its acknowledgement.
TEST(Download, BlocksOnEachLink) {
  const Bytes data = pattern(kBlock + 1);
  // The last block is sent at full length on both links: the one remaining data byte, the '.' that
  // closes the transfer, then zeros.
  Bytes lastBlock(kBlock, 0);
  lastBlock[0] = data.back();
  lastBlock[1] = '.';
  for (Link link : {Link::Usb, Link::Parallel}) {
    SCOPED_TRACE(link == Link::Usb ? "usb" : "parallel");
    Rig rig("QX-RB");
    putFile(rig.internal(), "\\", "F.BIN", data);
    feed(rig.player, frame(concat({Bytes{'M', 'R'}, bytesOf("F.BIN")})), link);
    const Bytes reply = nextReply(rig.player);
    // The length 14 counts from ':' to the final '.': 1 + 2 + 5 for the name + 4 for the size + 1
    // for the exponent + 1. The size 0x00004001 is 16385.
    EXPECT_EQ(reply, concat({Bytes{'#', 0x00, 14, ':', 'M', 'R'}, bytesOf("F.BIN"),
                             Bytes{0x00, 0x00, 0x40, 0x01, 5, '.'}}));
    if (link == Link::Parallel) {
      // On a parallel link nothing may be sent ahead: each block waits for the host, the first for
      // an 'F' frame and the second for a bare ':'.
      EXPECT_EQ(rig.player.available(), 0u);
      feed(rig.player, frame({'F'}), link);
    }
    EXPECT_EQ(nextReply(rig.player), Bytes(data.begin(), data.begin() + kBlock));
    if (link == Link::Parallel) {
      EXPECT_EQ(rig.player.available(), 0u);
      feed(rig.player, Bytes{':'}, link);
    }
    EXPECT_EQ(nextReply(rig.player), lastBlock);
    EXPECT_EQ(rig.player.available(), 0u);
  }
}

TEST(Download, MissingFileAndUnreadBlocks) {
  Rig rig("QX-48V");
  putFile(rig.internal(), "\\", "BIG.BIN", pattern(3 * kBlock));
  feed(rig.player, frame(concat({Bytes{'M', 'R'}, bytesOf("NONE.BIN")})), Link::Usb);
  const Bytes missing = nextReply(rig.player);
  // Eight name bytes and twelve others, the same length as the reply for a file that exists; only
  // the '?' where the memory letter would stand tells them apart.
  ASSERT_EQ(missing.size(), 8u + 12u);
  EXPECT_EQ(missing[4], '?');
  EXPECT_EQ(rig.player.available(), 0u);

  // The host stops reading after the first block: its next command drops the rest.
  feed(rig.player, frame(concat({Bytes{'M', 'R'}, bytesOf("BIG.BIN")})), Link::Usb);
  nextReply(rig.player);
  EXPECT_EQ(nextReply(rig.player).size(), kBlock);
  feed(rig.player, frame({'Y'}), Link::Usb);
  // The two unread blocks would make this far longer than 37 bytes if they were still queued.
  EXPECT_EQ(drain(rig.player).size(), 37u);
}

// The code covers 256 data bytes and is stored inverted, so all zeros give all ones. One set bit
// clears one of the two bits in each parity pair. Moving it from bit 0 to bit 7 of the same byte
// changes only the third code byte, 0xAB to 0x57, as the first two depend on the byte's position.
TEST(SmartMediaEcc, KnownValues) {
  Bytes data(256, 0);
  EXPECT_EQ(smartMediaEcc(data.data()), (std::array<uint8_t, 3>{0xFF, 0xFF, 0xFF}));
  data[0] = 0x01;
  EXPECT_EQ(smartMediaEcc(data.data()), (std::array<uint8_t, 3>{0xAA, 0xAA, 0xAB}));
  data[0] = 0x80;
  EXPECT_EQ(smartMediaEcc(data.data()), (std::array<uint8_t, 3>{0xAA, 0xAA, 0x57}));
}

// Every command with bodies of random length and content: the player never crashes, and after
// the host resets the link it answers again.
TEST(Robustness, MalformedFramesAreSurvived) {
  // Only the start of each body is fixed; up to 39 random bytes follow it, so names, sizes and
  // other fields may be cut short or make no sense.
  const Bytes keys[] = {{'L'},        {'F'},        {0x90, 'S'},      {0x90, 0x16}, {0xE2, 0x00},
                        {0x92, 0x10}, {0x92, 0x12}, {'M', 'G'},       {'S', 'g'},   {'M', 0xE2},
                        {'S', 'R'},   {'M', 'W'},   {'S', 0x90, 0x17}};
  // A fixed seed, so that a failing round can be run again.
  std::mt19937 random(20030517);
  for (const char* model : {"QX-48V", "KLB", "QX-L75", "DVO"}) {
    SCOPED_TRACE(model);
    // One player serves all 300 rounds of a model, so whatever earlier rounds did to its state and
    // files is carried into later ones.
    Rig rig(model);
    putFile(rig.internal(), "\\", "A.MP3", pattern(700));
    for (int round = 0; round < 300; ++round) {
      Bytes body = keys[random() % std::size(keys)];
      const size_t extra = random() % 40;
      for (size_t i = 0; i < extra; ++i) body.push_back(static_cast<uint8_t>(random()));
      const Link link = random() % 2 ? Link::Usb : Link::Parallel;
      feed(rig.player, frame(body), link);
      // Up to 99 equal bytes follow the frame, as file data if it opened a data phase and as stray
      // bytes between frames if not.
      feed(rig.player, Bytes(random() % 100, static_cast<uint8_t>(random())), link);
      drain(rig.player);
      // The reset has to come before the 'Y' frame, which an open data phase could otherwise take
      // as file content.
      rig.player.linkReset();
      feed(rig.player, frame({'Y'}), link);
      ASSERT_EQ(drain(rig.player).size(), 37u) << "round " << round;
    }
  }
}

}  // namespace
}  // namespace plyrsim::test
