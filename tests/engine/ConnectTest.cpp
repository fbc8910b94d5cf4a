// Connecting to the simulated player over every link, identification and its failures.

#include <gtest/gtest.h>

#include "LinkCase.h"
#include "SimRig.h"
#include "link/ErrorCodes.h"
#include "platform/Messages.h"

using namespace plyrlink;
using plyrtest::LinkCase;
using plyrtest::SimRig;

namespace {

// The parameter gives the link kind and whether the driver manages the port. The rig is built
// inside the test rather than in the fixture, so one parameter can run several models, each with
// its own player and engine.
class ConnectOverLink : public ::testing::TestWithParam<LinkCase> {};

TEST_P(ConnectOverLink, IdentifiesPlayerAndStation) {
  for (const char* model : {"QX-48V", "QX-L75", "QX-RA"}) {
    SCOPED_TRACE(model);
    SimRig rig(model, GetParam().driverManaged);
    PlayerEngine& e = *rig.engine;
    e.LinkKind = GetParam().kind;
    // A connect may fail without reporting anything, so the message checks for an empty list
    // before it takes the first error.
    ASSERT_EQ(e.base_Connect(), 1) << (rig.seen.errors.empty() ? "" : rig.seen.errors[0].second);
    EXPECT_EQ(e.Connected, 1);
    // The simulated player's own profile is the reference, so a new model needs only its name in
    // the list above.
    const auto& profile = rig.sim.player.profile();
    EXPECT_EQ(e.process().playerVersion, profile.version);
    EXPECT_EQ(e.process().playerDate, profile.date);
    EXPECT_EQ(e.process().playerModel, profile.model);
    EXPECT_EQ(e.DockingStation, profile.dockingStation ? 1 : 0);
    if (profile.dockingStation) {
      EXPECT_EQ(e.process().stationModel, profile.stationModel);
    }
    EXPECT_TRUE(rig.seen.errors.empty());
    EXPECT_EQ(rig.seen.count("connected"), 1);
    e.base_Disconnect();
    EXPECT_EQ(e.Connected, 0);
    // Only a parallel port tells its owner about the disconnect.
    EXPECT_EQ(rig.seen.count("disconnected"), GetParam().kind == kLinkUsb ? 0 : 1);

    // A second connect reuses the identification.
    const size_t commandsBefore = rig.sim.player.commands().size();
    ASSERT_EQ(e.base_Connect(), 1);
    EXPECT_EQ(rig.sim.player.commands().size(), commandsBefore);
  }
}

// USB appears only as driver managed, while each of the three parallel modes runs both ways: 1 + 3
// + 3 = 7 instances, with three models in each.
INSTANTIATE_TEST_SUITE_P(Links, ConnectOverLink,
                         ::testing::Values(LinkCase{kLinkUsb, true}, LinkCase{kLinkEcp, true},
                                           LinkCase{kLinkEpp, true}, LinkCase{kLinkByte, true},
                                           LinkCase{kLinkEcp, false}, LinkCase{kLinkEpp, false},
                                           LinkCase{kLinkByte, false}),
                         plyrtest::linkCaseName);

TEST(Connect, ModelTableAppliedFromTheIdentifiedModel) {
  SimRig rig("QX-RAT");
  rig.engine->LinkKind = kLinkUsb;
  // Cleared beforehand so that the 1 expected below can only have been set by the connect.
  rig.engine->DelayedByte = 0;
  ASSERT_EQ(rig.engine->base_Connect(), 1);
  EXPECT_FALSE(rig.engine->model.mpSmNamesAlike);
  EXPECT_TRUE(rig.engine->model.keepsLongNames);
  EXPECT_EQ(rig.engine->transferState().zeroProgressLimit, 12u);
  EXPECT_EQ(rig.engine->DelayedByte, 1);
  EXPECT_TRUE(rig.engine->model.asksStatusBeforeListing);
}

TEST(Connect, NoUsbDeviceFailsAtOnce) {
  SimRig rig;
  rig.engine->LinkKind = kLinkUsb;
  rig.sim.usb.attached = false;
  EXPECT_EQ(rig.engine->base_Connect(), 0);
  EXPECT_EQ(rig.seen.errorCodes(), std::vector<int>{83});
  EXPECT_EQ(rig.seen.errors[0].second, messageText(1126));
  // The rig's clock counts the time slept, so zero means the missing device was reported without
  // any wait or retry delay.
  EXPECT_EQ(rig.clock.sleptMs(), 0u);
  EXPECT_EQ(rig.engine->Connected, 0);
}

TEST(Connect, SilentPlayerIsReportedOnceAndTheLinkClosed) {
  for (int kind : {kLinkUsb, kLinkEcp}) {
    SCOPED_TRACE(kind);
    SimRig rig;
    rig.engine->LinkKind = kind;
    rig.sim.player.faults().noAnswer = true;
    EXPECT_EQ(rig.engine->base_Connect(), 0);
    EXPECT_EQ(rig.seen.errorCodes(), std::vector<int>{83});  // quiet identification, one report
    EXPECT_EQ(rig.engine->Connected, 0);
    EXPECT_FALSE(rig.engine->usb().isOpen());
    EXPECT_FALSE(rig.engine->port().isOpen());
    // The failed connect raises this event even over USB, where an ordinary disconnect after a
    // good connect raises none.
    EXPECT_EQ(rig.seen.count("disconnected"), 1);
    EXPECT_TRUE(rig.engine->process().playerVersion.empty());
  }
}

TEST(Connect, MissingDockingStationReportsBothPairs) {
  SimRig rig("QX-L75");
  rig.engine->LinkKind = kLinkUsb;
  rig.sim.player.faults().noStation = true;
  EXPECT_EQ(rig.engine->base_Connect(), 0);
  // The order counts: 78 comes first, then 81, and the text checked below belongs to the second.
  EXPECT_EQ(rig.seen.errorCodes(), (std::vector<int>{78, 81}));
  EXPECT_EQ(rig.seen.errors[1].second, messageText(1128));
  EXPECT_EQ(rig.engine->Connected, 0);
  EXPECT_FALSE(rig.engine->usb().isOpen());
}

// The second field picks the simulated part that is opened, so each fault is set on the part its
// case uses: the peripheral when it is false, the byte stream when it is true. Only the refused
// negotiation has its own report (42); the other three share 35.
TEST(Connect, ParallelOpenErrorsSelectTheirReports) {
  struct Case {
    bool driverManaged;
    void (*breakIt)(SimulatedPlayer&);
    int code;
    int message;
  } cases[] = {
      {false, [](SimulatedPlayer& s) { s.peripheral.noDriver = true; }, 35, 1019},
      {false, [](SimulatedPlayer& s) { s.peripheral.refuseNegotiation = true; }, 42, 1013},
      {true, [](SimulatedPlayer& s) { s.byteStream.failOpen = true; }, 35, 1019},
      {true, [](SimulatedPlayer& s) { s.byteStream.unusable = true; }, 35, 1019},
  };
  for (const Case& c : cases) {
    SimRig rig("QX-48V", c.driverManaged);
    rig.engine->LinkKind = kLinkEcp;
    // The fault has to be in place before the connect, because the port is opened there.
    c.breakIt(rig.sim);
    EXPECT_EQ(rig.engine->base_Connect(), 0);
    ASSERT_EQ(rig.seen.errorCodes(), std::vector<int>{c.code});
    EXPECT_EQ(rig.seen.errors[0].second, messageText(c.message));
    EXPECT_EQ(rig.seen.count("disconnected"), 1);
    EXPECT_FALSE(rig.engine->port().isOpen());
  }
}

TEST(Connect, LptNumberZeroMeansOne) {
  SimRig rig("QX-48V", false);
  rig.engine->LinkKind = kLinkEcp;
  rig.engine->LptNumber = 0;
  EXPECT_EQ(rig.engine->base_Connect(), 1);
  // The zero is replaced in the field itself, so the owner reads back the number of the port that
  // was opened.
  EXPECT_EQ(rig.engine->LptNumber, 1);
  EXPECT_EQ(rig.sim.peripheral.lastPortName(), "LPT1");
}

TEST(Connect, EcpRefusedFallsBackToAPlainOpen) {
  SimRig rig("QX-48V", false);
  rig.engine->LinkKind = kLinkEcp;
  rig.sim.peripheral.refuseEcpAllocation = true;
  ASSERT_EQ(rig.engine->base_Connect(), 1);
  EXPECT_EQ(rig.engine->LinkKind, kLinkEcp);
  // The fallback is silent: both the requested and the open kind still read ECP, no error is
  // reported, and the player can be identified over the plain open.
  EXPECT_EQ(rig.engine->OpenLinkKind, kLinkEcp);
  EXPECT_TRUE(rig.seen.errors.empty());
  EXPECT_EQ(rig.engine->process().playerModel, "QX-48V");
}

TEST(Connect, IgnoringTheVersionSendsNothing) {
  SimRig rig;
  // Set by hand because nothing will be asked of the player; the connect must succeed and leave
  // this value alone.
  rig.engine->process().playerModel = "QX-RA";
  rig.engine->LinkKind = kLinkUsb;
  rig.engine->m_ignoreVersion = 1;
  EXPECT_EQ(rig.engine->base_Connect(), 1);
  EXPECT_TRUE(rig.sim.player.commands().empty());
  EXPECT_EQ(rig.engine->process().playerModel, "QX-RA");
}

TEST(Connect, BlankOrGarbledFieldsKeepThePreviousValues) {
  SimRig rig("QX-RA");
  rig.engine->LinkKind = kLinkUsb;
  ASSERT_EQ(rig.engine->base_Connect(), 1);
  std::vector<uint8_t> reply(37, ' ');
  reply[0] = '#';
  const char version[] = "9.99";
  // Copying four characters leaves out the terminating zero, so bytes 4 to 7 hold the version and
  // the model field stays blank. A blank field does not overwrite the model learnt at the connect.
  std::copy(version, version + 4, reply.begin() + 4);
  rig.sim.player.faults().replyOverride = reply;
  EXPECT_EQ(rig.engine->base_GetPlayerVersion(), "9.99");
  EXPECT_EQ(rig.engine->process().playerModel, "QX-RA");

  std::vector<uint8_t> garbage(37, 0xFF);
  // The model read back is a single 0xFF, so its text starts at byte 23 and stops here. Such bytes
  // do not count as blank, and this time the earlier model is replaced.
  garbage[24] = 0;  // a zero ends the model text
  rig.sim.player.faults().replyOverride = garbage;
  EXPECT_FALSE(rig.engine->base_GetPlayerVersion().empty());
  EXPECT_EQ(rig.engine->process().playerModel, "\xFF");
}

TEST(Connect, ShortReplyToIdentifyIsReportedAfterThreeAttempts) {
  SimRig rig("QX-48V");
  rig.engine->LinkKind = kLinkEcp;
  ASSERT_EQ(rig.engine->base_Connect(), 1);
  // The faults are set after a good connect, so only the direct version query meets them. Called
  // this way it reports 79 itself, whereas a connect to a silent player keeps the identification
  // quiet and reports only 83.
  rig.sim.player.faults().replyOverride = {'#', 0, 3, ':'};
  rig.sim.player.faults().noAnswer = true;
  EXPECT_EQ(rig.engine->base_GetPlayerVersion(), "");
  EXPECT_EQ(rig.seen.errorCodes(), std::vector<int>{79});
  EXPECT_EQ(rig.seen.errors[0].second, messageText(1127));
}

TEST(Connect, StopOnAHandshakeModelAbortsAndReportsTheStop) {
  SimRig rig("DVO");
  rig.engine->LinkKind = kLinkUsb;
  ASSERT_EQ(rig.engine->base_Connect(), 1);
  rig.engine->StopRequested = 1;
  // Taken after the connect, so the 200 ms checked below belong to the disconnect alone.
  const uint64_t slept = rig.clock.sleptMs();
  rig.engine->base_Disconnect();
  EXPECT_EQ(rig.sim.usb.aborts(), 1);
  // Must stop the test when it fails, since the index size() - 2 would wrap round on a shorter
  // list.
  ASSERT_GE(rig.seen.messages.size(), 2u);
  EXPECT_EQ(rig.seen.messages[rig.seen.messages.size() - 2], "STOPPING...");
  EXPECT_EQ(rig.seen.messages.back(), "STOPPED...");
  EXPECT_EQ(rig.clock.sleptMs() - slept, 200u);
  // The disconnect uses up the stop request; left set, it would silence later error reports.
  EXPECT_EQ(rig.engine->StopRequested, 0);
}

TEST(Connect, StopWithoutHandshakeSendsNoAbort) {
  SimRig rig("QX-RA");
  rig.engine->LinkKind = kLinkUsb;
  ASSERT_EQ(rig.engine->base_Connect(), 1);
  rig.engine->StopRequested = 1;
  rig.engine->base_Disconnect();
  EXPECT_EQ(rig.sim.usb.aborts(), 0);
  EXPECT_EQ(rig.seen.messages.back(), "STOPPED...");
}

// The text is replaced only for code 35, during a transfer, on the two older processors; ECP then
// selects 1135 instead of 1134. If one condition fails, the caller's text passes through: a
// Pentium in an ECP transfer with code 42 still gets 1019.
TEST(Reporting, UnstablePortTextDependsOnComputerAndLink) {
  struct Case {
    const char* cpu;
    bool underWay, ecp;
    int code;
    int expected;
  } cases[] = {
      {"Pentium", true, true, 35, 1135},       {"Pentium", true, false, 35, 1134},
      {"80486", true, false, 35, 1134},        {"Pentium", false, true, 35, 1019},
      {"Intel(R) Core", true, true, 35, 1019}, {"Pentium", true, true, 42, 1019},
  };
  for (const Case& c : cases) {
    SimRig rig;
    rig.engine->process().cpuName = c.cpu;
    rig.engine->process().transferUnderWay = c.underWay;
    rig.engine->process().ecpSelected = c.ecp;
    rig.engine->ReportErrorText(c.code, messageText(1019));
    ASSERT_EQ(rig.seen.errors.size(), 1u);
    EXPECT_EQ(rig.seen.errors[0].first, c.code);
    EXPECT_EQ(rig.seen.errors[0].second, messageText(c.expected)) << c.cpu;
  }
}

TEST(Reporting, QuietAndStopSilenceReports) {
  SimRig rig;
  rig.engine->Quiet = 1;
  rig.engine->ReportError(9, 1022);
  rig.engine->ReportProgress(1001);
  // Quiet is lifted before the stop is set, so each is shown to silence an error by itself.
  rig.engine->Quiet = 0;
  rig.engine->StopRequested = 1;
  rig.engine->ReportError(9, 1022);
  EXPECT_TRUE(rig.seen.events.empty());
  rig.engine->StopRequested = 0;
  rig.engine->ReportError(9, 1022);
  // A single 9 shows that the silenced reports were dropped, not held back and delivered later.
  EXPECT_EQ(rig.seen.errorCodes(), std::vector<int>{9});
}

}  // namespace
