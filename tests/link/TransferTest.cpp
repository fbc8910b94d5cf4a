// Byte transfers of the engine over the simulated player's USB and parallel attachments.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <thread>

#include "SimRig.h"
#include "link/LinkTrace.h"

using namespace plyrlink;
using plyrtest::SimRig;

namespace {

// The two bytes after '#' hold 3, the count of bytes that follow them: ':', 'Y' and '.'.
const uint8_t kIdentify[] = {'#', 0x00, 0x03, ':', 'Y', '.'};

SimRig& connectUsb(SimRig& rig) {
  rig.engine->LinkKind = kLinkUsb;
  // EXPECT rather than ASSERT, because the fatal macros need a function that returns void.
  EXPECT_EQ(rig.engine->base_Connect(), 1);
  return rig;
}

TEST(Transfer, ZeroLengthTouchesNothing) {
  SimRig rig;
  connectUsb(rig);
  const auto announced = rig.sim.usb.announcements().size();
  // This is a copy, so it keeps the old counters while the engine goes on with its own state.
  const TransferState before = rig.engine->transferState();
  uint8_t byte = 0;
  EXPECT_EQ(rig.engine->SendBytes(&byte, 0), 1);
  EXPECT_EQ(rig.engine->ReceiveBytes(&byte, 0), 1);
  EXPECT_EQ(rig.engine->ReceiveBulkBytes(&byte, 0), 1);
  EXPECT_EQ(rig.sim.usb.announcements().size(), announced);
  EXPECT_EQ(rig.engine->transferState().commandSequence, before.commandSequence);
  EXPECT_EQ(rig.engine->transferState().readSequence, before.readSequence);
}

TEST(Transfer, SequencesAdvanceAndTravelInAnnouncements) {
  SimRig rig;
  connectUsb(rig);  // identification used command 0 and read 0
  TransferState& t = rig.engine->transferState();
  EXPECT_EQ(t.commandSequence, 1);
  EXPECT_EQ(t.readSequence, 1);
  ASSERT_EQ(rig.engine->SendBytes(kIdentify, sizeof kIdentify), 1);
  uint8_t reply[37];
  ASSERT_EQ(rig.engine->ReceiveBytes(reply, sizeof reply), 1);
  std::vector<uint16_t> sequences;
  // Index 0xFFFF stands outside the numbering (an abort is announced with it), so only numbered
  // transfers are collected.
  for (const auto& a : rig.sim.usb.announcements())
    if (a.index != 0xFFFF) sequences.push_back(a.index);
  // Writes and reads count separately: connecting gave write 0 and read 0, and the two calls above
  // gave write 1 and read 1.
  EXPECT_EQ(sequences, (std::vector<uint16_t>{0, 0, 1, 1}));
}

// A run in state 0 announces and polls each block and stays in 0. State 1 announces once, skips
// the poll and moves to 3, where further blocks go out with neither.
TEST(Transfer, StreamRunStates) {
  struct Case {
    int stateBefore;
    bool announced, polled;
    int stateAfter;
  } cases[] = {
      {0, true, true, 0},
      {1, true, false, 3},
      {3, false, false, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.stateBefore);
    SimRig rig;
    connectUsb(rig);
    TransferState& t = rig.engine->transferState();
    ASSERT_TRUE(t.usbStreamMode);
    t.usbCommandPhase = false;
    t.usbPacketSize = 512;
    // The state is forced after connecting, since connecting runs transfers of its own through the
    // same TransferState.
    t.usbStreamState = c.stateBefore;
    const size_t announcementsBefore = rig.sim.usb.announcements().size();
    const int pollsBefore = rig.sim.usb.polls();
    std::vector<uint8_t> block(512, 0);
    EXPECT_EQ(rig.engine->SendBytes(block.data(), block.size()), 1);
    const size_t announcements = rig.sim.usb.announcements().size() - announcementsBefore;
    const int polls = rig.sim.usb.polls() - pollsBefore;
    // The player's list of announcements includes the polls, so they are subtracted to leave the
    // announcement of the block itself.
    EXPECT_EQ(announcements - polls, c.announced ? 1u : 0u);
    EXPECT_EQ(polls > 0, c.polled);
    EXPECT_EQ(t.usbStreamState, c.stateAfter);
  }
}

TEST(Transfer, ApplyTimeoutPausesByModel) {
  for (auto [model, pause] : {std::pair{"QX-RA", 800u}, std::pair{"QX-48V", 400u}}) {
    SimRig rig(model);
    connectUsb(rig);
    // Read after connecting, so that only the pause of ApplyTimeout is measured. The sleep is
    // virtual and costs the test no real time.
    const uint64_t before = rig.clock.sleptMs();
    rig.engine->ApplyTimeout(5000);
    EXPECT_EQ(rig.clock.sleptMs() - before, pause) << model;
    EXPECT_EQ(rig.engine->transferState().currentTimeout, 5000u);
  }
}

TEST(Transfer, StopFromAnotherThreadEndsATransfer) {
  SimRig rig;
  connectUsb(rig);
  TransferState& t = rig.engine->transferState();
  t.currentTimeout = 0xFFFFFFF0;  // would wait for days of virtual time
  // Both limits are raised, so neither the timeout nor the lack of progress can end the transfer
  // before the stop does.
  t.zeroProgressLimit = 0xFFFFFFF0;
  rig.sim.player.faults().busy = true;  // every announcement is refused
  std::atomic<bool> started{false};
  std::thread stopper([&] {
    while (!started) std::this_thread::yield();
    // A real sleep, unlike the rig's virtual clock: it gives SendBytes time to be in its retry
    // loop when the stop arrives.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    rig.engine->StopRequested = 1;
  });
  started = true;
  EXPECT_EQ(rig.engine->SendBytes(kIdentify, sizeof kIdentify), 0);
  // The thread uses rig and started by reference, so it must end before they are destroyed.
  stopper.join();
  EXPECT_TRUE(rig.seen.errors.empty());  // a stop is not an error
}

TEST(Transfer, SilentPlayerEndsByTheNoProgressLimit) {
  for (bool usb : {true, false}) {
    SCOPED_TRACE(usb ? "usb" : "parallel");
    SimRig rig;
    rig.engine->LinkKind = usb ? kLinkUsb : kLinkEcp;
    ASSERT_EQ(rig.engine->base_Connect(), 1);
    // Set only after connecting, which needs an answer. Sending still succeeds afterwards, and the
    // silence shows up in ReceiveBytes.
    rig.sim.player.faults().noAnswer = true;
    ASSERT_EQ(rig.engine->SendBytes(kIdentify, sizeof kIdentify), 1);
    uint8_t reply[37];
    EXPECT_EQ(rig.engine->ReceiveBytes(reply, sizeof reply), 0);
  }
}

TEST(Transfer, ParallelWithoutOpenPortFails) {
  SimRig rig;
  rig.engine->LinkKind = kLinkEcp;
  // Without base_Connect no port is open, and each call reports 0 instead of waiting.
  EXPECT_EQ(rig.engine->SendBytes(kIdentify, sizeof kIdentify), 0);
  uint8_t reply[4];
  EXPECT_EQ(rig.engine->ReceiveBytes(reply, sizeof reply), 0);
  EXPECT_EQ(rig.engine->EnsureForward(), 0);
}

TEST(Transfer, TraceLogsEveryTransferOnALine) {
  char path[] = "/tmp/plyrtraceXXXXXX";
  // mkstemp writes the chosen name into path. The descriptor is closed because LinkTrace opens the
  // file by its name.
  const int fd = mkstemp(path);
  ASSERT_GE(fd, 0);
  close(fd);
  {
    // Built by hand to hand a trace to the engine. Destruction runs in reverse order, so the
    // engine goes before the trace it writes to, and both are gone before the file is read.
    VirtualClock clock;
    resetProcessState();
    SimulatedPlayer sim("QX-48V", clock);
    SimulatedDeviceProvider devices(sim, clock, true);
    LinkTrace trace(path, clock);
    PlayerEngine engine(clock, devices, &trace);
    engine.LinkKind = kLinkUsb;
    ASSERT_EQ(engine.base_Connect(), 1);
  }
  std::ifstream in(path);
  std::string line;
  std::vector<std::string> lines;
  while (std::getline(in, line)) lines.push_back(line);
  std::remove(path);
  ASSERT_GE(lines.size(), 4u);
  unsigned ms = 0, count = 0;
  char dir = 0;
  // One byte more than the 199 characters sscanf may store, for the terminator.
  char hex[200] = {};
  ASSERT_EQ(std::sscanf(lines[0].c_str(), "%u %c %u %199s", &ms, &dir, &count, hex), 4);
  EXPECT_EQ(dir, '!');
  EXPECT_EQ(count, 6u);
  EXPECT_NE(lines[0].find("req=222000 status=40"), std::string::npos);
  ASSERT_EQ(std::sscanf(lines[1].c_str(), "%u %c %u %199s", &ms, &dir, &count, hex), 4);
  EXPECT_EQ(dir, '>');
  // The six-byte request travels in a 64-byte frame; the 12 hex digits checked below are its first
  // six bytes.
  EXPECT_EQ(count, 64u);
  EXPECT_EQ(std::string(hex).substr(0, 12), "2300033a592e");
  bool sawReply = false;
  // 0x0022 is 34, which with the three bytes before the counted part makes the 37-byte reply that
  // other tests read.
  for (const auto& l : lines) sawReply |= l.find(" < 64 2300223a") != std::string::npos;
  EXPECT_TRUE(sawReply);
}

}  // namespace
