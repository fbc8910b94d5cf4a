// The members with their own connect pattern: one-shot and mode-aware calls, the timer, font,
// identification and key rules.

#include <gtest/gtest.h>

#include "ControlRig.h"

using namespace plyrlink;
using namespace plyrtest;

namespace {

constexpr Dispid kTransferToInternalMemory = 76, kCheckPlayer = 78, kGetDockingStationVersion = 80,
                 kSendKey = 109, kSetTimerInPD = 121, kRegisterDeviceSystemFont = 125,
                 kStationVersion = 17, kStationModel = 18;

// Checking the player connects without identifying it, and leaves identification on.
TEST(CallForms, CheckPlayerConnectsOnlyPerCallAndNeverIdentifies) {
  for (bool held : {false, true}) {
    SCOPED_TRACE(held);
    ControlRig c;
    c.put(id::USB, yes());
    if (held) {
      c.ctrl->engine().m_ignoreVersion = 1;  // a held link that was opened without identifying
      ASSERT_EQ(c.call(id::Connect), yes(true));
      // Back to 0 before the call under test, so that the 0 expected afterwards shows that the
      // call restored or kept the setting.
      c.ctrl->engine().m_ignoreVersion = 0;
    }
    // The held case may already have logged an OnConnected from Connect, so the call is judged by
    // the difference: 0 more when the link is held, 1 more when it is not.
    const size_t connectsBefore = c.events.count(event::kOnConnected);
    EXPECT_EQ(c.call(kCheckPlayer), yes(true));
    EXPECT_EQ(c.events.count(event::kOnConnected) - connectsBefore, held ? 0u : 1u);
    // The version is what identifying the player would have filled in, so an empty one shows that
    // the step was skipped.
    EXPECT_TRUE(c.ctrl->engine().process().playerVersion.empty());
    EXPECT_EQ(c.ctrl->engine().m_ignoreVersion, 0);
    EXPECT_EQ(c.ctrl->engine().Connected, held ? 1 : 0);
  }
}

// The clock is set and the link stays open for what follows.
TEST(CallForms, SetTimerLeavesTheLinkOpen) {
  ControlRig c;
  c.put(id::USB, yes());
  // The year 2004 is the first value and the minute 9 the sixth, which are the two fields compared
  // with the player's clock below.
  c.rig.clock.setLocalTime({2004, 5, 3, 17, 8, 9, 10});
  EXPECT_EQ(c.call(kSetTimerInPD), yes(true));
  ASSERT_TRUE(c.rig.state().clock);
  EXPECT_EQ(c.rig.state().clock->year, 2004);
  EXPECT_EQ(c.rig.state().clock->minute, 9);
  EXPECT_EQ(c.ctrl->engine().Connected, 1);

  // With the simulated USB player detached, Invoke itself still succeeds and the member returns
  // FALSE; the player's clock stays unset.
  ControlRig absent;
  absent.put(id::USB, yes());
  absent.rig.sim.usb.attached = false;
  EXPECT_EQ(absent.call(kSetTimerInPD), yes(false));
  EXPECT_FALSE(absent.rig.state().clock);
}

// The number of tries depends on what fails. A missing font file with a working link costs three
// connects, a detached player ends the call after two errors, and a font that goes through needs a
// single connect.
TEST(CallForms, FontIsTriedThreeTimesAndGivenUpWhenTwoConnectsFail) {
  ControlRig c;
  c.put(id::USB, yes());
  ScratchDir pc;
  EXPECT_EQ(c.call(kRegisterDeviceSystemFont, {text(pc.file("missing.fnt")), i4(3)}), yes(false));
  EXPECT_EQ(c.events.count(event::kOnConnected), 3);

  ControlRig absent;
  absent.put(id::USB, yes());
  absent.rig.sim.usb.attached = false;
  EXPECT_EQ(absent.call(kRegisterDeviceSystemFont, {text(pc.file("missing.fnt")), i4(3)}),
            yes(false));
  EXPECT_EQ(absent.events.errorCodes().size(), 2u);

  // The font arrives on the first try, so one connect is logged, and the player stores it under
  // the code 3 passed as the second argument.
  ControlRig sent;
  sent.put(id::USB, yes());
  const std::string font = pc.write("good.fnt", std::vector<uint8_t>(1500, 0x42));
  EXPECT_EQ(sent.call(kRegisterDeviceSystemFont, {text(font), i4(3)}), yes(true));
  EXPECT_EQ(sent.events.count(event::kOnConnected), 1);
  ASSERT_EQ(sent.rig.state().fonts.size(), 1u);
  EXPECT_EQ(sent.rig.state().fonts[0].code, 3);
}

// The station query connects and disconnects also when the container holds the link.
TEST(CallForms, StationVersionClosesAHeldLinkAndRefreshesTheStationProperties) {
  ControlRig c("QX-L75");
  c.put(id::USB, yes());
  ASSERT_EQ(c.call(id::Connect), yes(true));
  const auto& profile = c.rig.sim.player.profile();
  const Variant version = c.call(kGetDockingStationVersion);
  EXPECT_FALSE(version.asString().empty());
  // The property must show the very value the call returned, without another query by the test.
  EXPECT_EQ(c.get(kStationVersion), version);
  EXPECT_EQ(c.get(kStationModel), text(profile.stationModel));
  EXPECT_EQ(c.ctrl->engine().Connected, 0);
  EXPECT_TRUE(c.events.errorCodes().empty());
}

TEST(CallForms, SendKeyGivesItsOutputsBack) {
  ControlRig c;
  c.put(id::USB, yes());
  c.rig.state().keyValue = 6;
  c.rig.state().keyText = "PLAYING";
  // The arguments go through invoke and not call, because the outputs are written back into this
  // vector. The third receives keyValue, 6, and the fifth receives 7, the length of "PLAYING".
  std::vector<Variant> args = {i2(0x21), i2(2), i2(0).setByRef(), text(""), i4(0).setByRef()};
  EXPECT_EQ(c.invoke(kSendKey, args), yes(true));
  EXPECT_EQ(args[2], i2(6));
  EXPECT_EQ(args[4], i4(7));
  ASSERT_EQ(c.rig.state().keys.size(), 1u);
  EXPECT_EQ(c.rig.state().keys[0].code, 0x21);
  EXPECT_EQ(c.rig.state().keys[0].parameter, 2);
}

// One connect, the copy, and the link closed again.
TEST(CallForms, TransferBetweenMemoriesIsAOneShotCall) {
  ControlRig c;
  c.put(id::USB, yes());
  c.putFile(1, "MOVE.MP3", std::vector<uint8_t>(5000, 0x33));
  ASSERT_EQ(c.call(id::RefreshExternalMemory), yes(true));
  ASSERT_EQ(c.call(id::RefreshInternalMemory), yes(true));
  // The refreshes connect too, so the log is emptied here to leave only the transfer's own events
  // for the counts below.
  c.events.fired.clear();
  EXPECT_EQ(c.call(kTransferToInternalMemory, {text("MOVE.MP3")}), yes(true));
  EXPECT_EQ(c.events.count(event::kOnConnected), 1);
  EXPECT_GT(c.events.count(event::kOnCopy), 0);
  EXPECT_EQ(c.ctrl->engine().Connected, 0);

  c.rig.sim.usb.attached = false;
  // Cleared again, or the OnCopy events of the successful transfer would still be counted for the
  // one that fails.
  c.events.fired.clear();
  EXPECT_EQ(c.call(kTransferToInternalMemory, {text("MOVE.MP3")}), yes(false));
  EXPECT_EQ(c.events.count(event::kOnCopy), 0);
}

// Each control of a process fires its events to its own sinks, also after another is made and
// gone.
TEST(Events, EachControlReceivesItsOwnEvents) {
  ControlRig first;
  first.put(id::USB, yes());
  EventLog second;
  {
    // This control shares the clock and devices of the first but has an engine of its own. Its
    // sink is declared outside the block because unowned doesn't keep it alive, so it has to
    // outlast the control.
    CTunelinkCtrl other(std::make_unique<PlayerEngine>(first.rig.clock, first.rig.devices));
    other.advise(unowned(second));
    EXPECT_EQ(first.call(id::RefreshExternalMemory), yes(true));
    EXPECT_EQ(first.events.count(event::kOnConnected), 1);
    EXPECT_EQ(second.count(event::kOnConnected), 0);
  }
  // The second control is destroyed by now; the same call must still reach the first control's
  // sink, counted from an empty log.
  first.events.fired.clear();
  EXPECT_EQ(first.call(id::RefreshExternalMemory), yes(true));
  EXPECT_EQ(first.events.count(event::kOnConnected), 1);
}

}  // namespace
