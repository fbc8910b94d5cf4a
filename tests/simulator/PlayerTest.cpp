/*
 * Feeds requests to a simulated player and checks which commands it recognises and which bytes it
 * answers. Input goes through a parser that records each complete command, answered or not, and
 * replies wait in a queue until they are drained or sent. A virtual clock decides when delayed
 * replies become available, and fault switches alter or suppress replies without stopping the
 * recording. The last two tests look only at the model profiles from which players are built.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <set>

#include "SimTestSupport.h"

namespace plyrsim::test {
namespace {

// The two length bytes count everything after them, ':' and '.' included, so a one-byte command
// has length 3.
const Bytes kIdentify = {'#', 0x00, 0x03, ':', 'Y', '.'};
// A bare request has neither '#' nor length; the parser has to recognise it by its bytes alone.
const Bytes kStation = {':', 'Y', '.'};

// Fixed texts, so expected replies do not depend on the built-in profiles. The versions and models
// are shorter than their reply fields, which makes the padding visible.
ModelProfile testProfile() {
  ModelProfile p = profileFor("QX-L75");
  p.version = "2.10b";
  p.date = "20040102";
  p.model = "QX-L75";
  p.stationVersion = "0.9";
  p.stationDate = "20011231";
  p.stationModel = "DS-1";
  return p;
}

// The clock is declared before the player because members are built in that order and the player
// takes its time source from it. GoogleTest builds a new fixture for each test, so faults set in
// one do not reach the next.
class PlayerTest : public ::testing::Test {
 protected:
  VirtualClock clock;
  Player player{testProfile(), clock.source()};
};

TEST_F(PlayerTest, RepliesToEachKnownRequest) {
  struct Case {
    const char* name;
    Bytes request;
    Bytes reply;
  };
  // The station reply is ':' + 11 bytes of version + 8 of date + 13 of model + '.', 34 in all. An
  // unknown command is answered with its first byte and 0x01; an empty one has no first byte, so
  // 0x00 takes its place.
  const Case cases[] = {
      {"identify", kIdentify, identifyReply("2.10b", "20040102", "QX-L75")},
      {"station", kStation, bytesOf(":0.9        20011231DS-1         .")},
      {"status", frame({'I'}), {'#', 0x00, 0x03, ':', 0x00, '.'}},
      {"link check, card in place", frame({'L', 0x05}), {'#', 0x00, 0x04, ':', 0x04, 0x00, '.'}},
      {"unknown", frame({'S', 'Z'}), {'#', 0x00, 0x04, ':', 'S', 0x01, '.'}},
      {"unknown two bytes", frame({0x90, 0x55, 'M'}), {'#', 0x00, 0x04, ':', 0x90, 0x01, '.'}},
      {"empty command", frame({}), {'#', 0x00, 0x04, ':', 0x00, 0x01, '.'}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    feed(player, c.request);
    EXPECT_EQ(drain(player), c.reply);
    // Commands are recorded as they arrived, framing included. One player serves all the cases, so
    // the list grows by one each time and its final size shows that nothing was recorded twice.
    EXPECT_EQ(player.commands().back(), c.request);
  }
  EXPECT_EQ(player.commands().size(), std::size(cases));
}

TEST_F(PlayerTest, LongFieldsAreCutToTheirSize) {
  ModelProfile p;
  p.version = "123456789012345";
  p.date = "2003051799";
  p.model = "ABCDEFGHIJKLMNOP";
  Player longNames(p, clock.source());
  feed(longNames, kIdentify);
  // The length 0x22 is 34: ':' + 11 + 8 + 13 + '.'. The explicit count of 4 is needed because the
  // header contains a zero byte, at which a plain C string would end.
  EXPECT_EQ(drain(longNames), bytesOf(std::string("#\x00\x22:", 4) + "12345678901"
                                                                     "20030517"
                                                                     "ABCDEFGHIJKLM"
                                                                     "."));
}

// The same stream of commands, garbage and USB padding, delivered in pieces of every size.
TEST_F(PlayerTest, CommandsSurviveAnySplit) {
  // The 58 zeros fill the six-byte identify frame up to 64 bytes. The frame of 300 has length 302,
  // or 0x012E, so both length bytes matter, also when a split falls between them.
  const Bytes stream = concat({bytesOf("noise"), kIdentify, Bytes(58, 0), frame({'L', 3}), kStation,
                               frame({'I'}), frame(Bytes(300, 'x')), Bytes(3, 0)});
  const std::vector<Bytes> expectedCommands = {kIdentify, frame({'L', 3}), kStation, frame({'I'}),
                                               frame(Bytes(300, 'x'))};
  // In command order: identify, link check, station, status, and the refusal of the unknown 'x'
  // command.
  const size_t expectedReplyBytes = 37 + 7 + 34 + 6 + 7;
  for (size_t piece : {size_t{1}, size_t{2}, size_t{3}, size_t{7}, size_t{64}, stream.size()}) {
    SCOPED_TRACE(piece);
    Player p(testProfile(), clock.source());
    for (size_t i = 0; i < stream.size(); i += piece)
      p.receive(stream.data() + i, std::min(piece, stream.size() - i));
    // Commands and reply bytes must be the same for every piece size, and the trailing zeros must
    // not count as the start of a frame.
    EXPECT_EQ(p.commands(), expectedCommands);
    EXPECT_EQ(p.available(), expectedReplyBytes);
    EXPECT_FALSE(p.midFrame());
  }
}

// After a bad start the parser must find the next good request without losing its first byte. Each
// case puts a valid request straight after the damage, and only that request may be recorded.
TEST_F(PlayerTest, ResynchronisesAfterMalformedFrames) {
  struct Case {
    const char* name;
    Bytes input;
    std::vector<Bytes> commands;
  };
  // Two is the least valid length, as it covers ':' and '.'. In the wrong terminator case, a
  // length of 5 takes in ':', 'A', 'B' and the next frame's '#' and 0x00. That last byte is not
  // '.', so the search must resume inside the bytes already taken.
  const Case cases[] = {
      {"no colon after length", concat({bytesOf("#\x00\x03Y."), kIdentify}), {kIdentify}},
      {"length below two", concat({Bytes{'#', 0x00, 0x01, ':', '.'}, kIdentify}), {kIdentify}},
      {"zero length", concat({Bytes{'#', 0x00, 0x00}, kIdentify}), {kIdentify}},
      // The length claims two bytes too many; the real frame hides inside the bad one.
      {"wrong terminator", concat({Bytes{'#', 0x00, 0x05, ':', 'A', 'B'}, kIdentify}), {kIdentify}},
      {"broken bare request", concat({bytesOf(":Yx:X"), kStation}), {kStation}},
      {"bare request interrupted by frame", concat({bytesOf(":"), kIdentify}), {kIdentify}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Player p(testProfile(), clock.source());
    feed(p, c.input);
    EXPECT_EQ(p.commands(), c.commands);
  }
}

TEST_F(PlayerTest, IncompleteFrameIsHeldUntilItsEnd) {
  const Bytes big = frame(Bytes(5000, 'd'));
  // All but the closing '.' is delivered: 5004 of 5005 bytes. Nothing may be recorded until that
  // last byte confirms the frame.
  player.receive(big.data(), big.size() - 1);
  EXPECT_TRUE(player.midFrame());
  EXPECT_TRUE(player.commands().empty());
  player.receive(&big.back(), 1);
  EXPECT_FALSE(player.midFrame());
  ASSERT_EQ(player.commands().size(), 1u);
  EXPECT_EQ(player.commands()[0], big);
}

TEST_F(PlayerTest, StationAnswersOnlyWhenPresent) {
  struct Case {
    std::string model;
    bool noStation;
    size_t replyBytes;
  };
  // QX-L75K belongs to a family with a station, so its silence comes from the fault; QX-RA has no
  // station to begin with. Either way the request is still recorded.
  for (const Case& c : {Case{"QX-L", false, 34}, Case{"Ze-PL", false, 34}, Case{"QX-L75K", true, 0},
                        Case{"QX-RA", false, 0}}) {
    SCOPED_TRACE(c.model);
    Player p(profileFor(c.model), clock.source());
    p.faults().noStation = c.noStation;
    feed(p, kStation);
    EXPECT_EQ(p.available(), c.replyBytes);
    EXPECT_EQ(p.commands().size(), 1u);
  }
}

TEST_F(PlayerTest, FaultsChangeTheReplies) {
  player.faults().noAnswer = true;
  feed(player, kIdentify);
  EXPECT_EQ(player.available(), 0u);
  EXPECT_EQ(player.commands().size(), 1u);
  // The suppressed reply is gone for good: switching the fault off does not bring it back, as the
  // next drain shows.
  player.faults().noAnswer = false;

  player.faults().wrongByte = true;
  feed(player, frame({'I'}));
  // The fault inverts the first byte of the reply, 0x23 to 0xDC. The cast is needed because ~
  // works on an int.
  EXPECT_EQ(drain(player), (Bytes{static_cast<uint8_t>(~'#'), 0x00, 0x03, ':', 0x00, '.'}));
  player.faults().wrongByte = false;

  // The override replaces one reply and is then cleared, so the second request gets its normal
  // answer.
  player.faults().replyOverride = {1, 2, 3};
  feed(player, kIdentify);
  feed(player, frame({'I'}));
  EXPECT_EQ(drain(player), (Bytes{1, 2, 3, '#', 0x00, 0x03, ':', 0x00, '.'}));
  EXPECT_TRUE(player.faults().replyOverride.empty());
}

// The second reply has no delay of its own but waits behind the first, since replies leave in the
// order of their requests. At 49 ms nothing can be read; at 50 ms both are there.
TEST_F(PlayerTest, LateReplyWaitsForTheClockAndHoldsBackLaterOnes) {
  player.faults().lateMs = 50;
  feed(player, kIdentify);
  player.faults().lateMs = 0;
  feed(player, frame({'I'}));
  uint8_t buffer[64];
  clock.ms += 49;
  EXPECT_EQ(player.available(), 0u);
  EXPECT_EQ(player.send(buffer, sizeof buffer), 0u);
  clock.ms += 1;
  EXPECT_EQ(player.available(), 37u + 6u);
}

// 0xFFFFFFF0 + 0x20 wraps to 0x10 in 32 bits. At 0x0F 31 ms have passed, at 0x10 the full 32.
TEST_F(PlayerTest, LateReplyAcrossClockWrap) {
  clock.ms = 0xFFFFFFF0u;
  player.faults().lateMs = 0x20;
  feed(player, kIdentify);
  clock.ms = 0x0F;
  EXPECT_EQ(player.available(), 0u);
  clock.ms = 0x10;
  EXPECT_EQ(player.available(), 37u);
}

// Each status reply has 6 bytes. The first call takes 4, and the second stops after the remaining
// 2 although the buffer has room for the next reply.
TEST_F(PlayerTest, SendReplyStopsAtTheEndOfOneReply) {
  feed(player, concat({frame({'I'}), frame({'I'})}));
  uint8_t buffer[64];
  EXPECT_EQ(player.sendReply(buffer, 4), 4u);
  EXPECT_EQ(player.sendReply(buffer, sizeof buffer), 2u);
  EXPECT_EQ(player.send(buffer, sizeof buffer), 6u);
}

TEST(ModelProfiles, EveryKnownModelHasAPlausibleProfile) {
  const auto& names = knownModelNames();
  // A set drops duplicates, so a name listed twice would make it smaller than the list.
  const std::set<std::string> unique(names.begin(), names.end());
  EXPECT_EQ(unique.size(), names.size());
  for (const char* name : {"QX-L",      "QX-L75", "QX-L75K",   "QX-R",      "QX-RA",     "QX-RB",
                           "QX-RAT",    "QX-RBT", "QX-RAW",    "QX-RBW",    "QX-51",     "QX-270",
                           "QX-360V",   "QX-48V", "QX-48VSM1", "QX-48VSM2", "QX-48VINT", "QX-63SM2",
                           "QX-820INT", "DVO",    "DVOSM1",    "DVOSM2",    "DVOINT",    "WRT-K450",
                           "WRT-K450S", "Ze-PL",  "VEKA",      "T37",       "KLB"})
    EXPECT_TRUE(unique.count(name)) << name;

  for (const std::string& name : names) {
    SCOPED_TRACE(name);
    const ModelProfile p = profileFor(name);
    EXPECT_EQ(p.model, name);
    EXPECT_EQ(p.date.size(), 8u);
    EXPECT_FALSE(p.version.empty());
    // 11 bytes is the version field of the identify reply; a longer text would be cut there.
    EXPECT_LE(p.version.size(), 11u);
    EXPECT_EQ(p.usbVendorId, kSimVendorId);
    // Comparing for equality checks both directions: these families must have a station and no
    // other known model may.
    const bool station = name.starts_with("QX-L") || name.starts_with("Ze-PL");
    EXPECT_EQ(p.dockingStation, station);
    if (station) {
      EXPECT_FALSE(p.stationVersion.empty());
    }
  }
}

// The upload test picks its USB pipe by this id, so a wrong one would send data to the wrong pipe.
// Suffixed names follow their family, and a name that fits none gets kProductPipeOutFirst.
TEST(ModelProfiles, ProductIdFollowsTheFamily) {
  struct Case {
    const char* model;
    uint16_t product;
  };
  for (const Case& c : {Case{"QX-48VSM2", kProductPipeInFirst}, Case{"QX-820", kProductPipeInFirst},
                        Case{"DVOINT", kProductPipeInFirst}, Case{"QX-63SM1", kProductPipeInFirst},
                        Case{"QX-RA", kProductPipeOutFirst}, Case{"KLB", kProductPipeOutFirst},
                        Case{"SOMETHING", kProductPipeOutFirst}}) {
    EXPECT_EQ(profileFor(c.model).usbProductId, c.product) << c.model;
  }
}

}  // namespace
}  // namespace plyrsim::test
