// The operation cycle around player members: connect, retries, Stop, the errors after which
// retrying is hopeless, held links and link detection, against the simulated player.

#include <gtest/gtest.h>

#include "ControlRig.h"

using namespace plyrlink;
using namespace plyrtest;

namespace {

// The code carried by the error event when the simulated player does not answer. The tests of
// silent players compare whole lists of it to count attempts.
constexpr int kNoAnswerCode = 83;

// Picks the retry announcements out of the log in the order they were fired, so a comparison
// checks both how many retries there were and their numbering.
std::vector<std::string> retryMessages(const EventLog& log) {
  std::vector<std::string> retries;
  for (const std::string& m : log.messages())
    if (m.starts_with("Retry")) retries.push_back(m);
  return retries;
}

// A player that never answers: every attempt is one failed connect, reported once.
TEST(OperationCycle, SilentPlayerIsTriedRetryPlusOneTimes) {
  struct Case {
    int retry;
    std::vector<std::string> retries;
  } cases[] = {{0, {}}, {2, {"Retry 1 ...", "Retry 2 ..."}}};
  for (const Case& k : cases) {
    SCOPED_TRACE(k.retry);
    ControlRig c;
    c.put(id::USB, yes());
    c.put(id::Retry, i4(k.retry));
    c.rig.sim.player.faults().noAnswer = true;
    EXPECT_EQ(c.call(id::RefreshExternalMemory), yes(false));
    // The vector is built from a count and a value: Retry 2 gives {83, 83, 83}, one error for the
    // first attempt and one for each retry. Only the retries are announced, so the same case
    // expects two messages.
    EXPECT_EQ(c.events.errorCodes(), std::vector<int>(k.retry + 1, kNoAnswerCode));
    EXPECT_EQ(retryMessages(c.events), k.retries);
    EXPECT_EQ(c.events.count(event::kOnStop), 0);
    // The last failed attempt must leave nothing open, neither the engine's connected state nor
    // the USB link itself.
    EXPECT_EQ(c.ctrl->engine().Connected, 0);
    EXPECT_FALSE(c.ctrl->engine().usb().isOpen());
  }
}

TEST(OperationCycle, SuccessEndsAfterOneAttemptAndClosesTheLink) {
  ControlRig c;
  c.put(id::USB, yes());
  // Retries are allowed here, so the single connect shows that success ends the loop, not that no
  // further attempt was permitted.
  c.put(id::Retry, i4(2));
  c.putFile(1, "SONG.MP3", std::vector<uint8_t>(3000, 7));
  EXPECT_EQ(c.call(id::RefreshExternalMemory), yes(true));
  EXPECT_EQ(c.events.count(event::kOnConnected), 1);
  EXPECT_TRUE(retryMessages(c.events).empty());
  EXPECT_EQ(c.ctrl->engine().Connected, 0);
  EXPECT_EQ(c.call(id::GetFileCountInExternalMemory), i4(1));
  // The identification properties follow the engine after the cycle.
  const auto& profile = c.rig.sim.player.profile();
  EXPECT_EQ(c.get(id::PlayerVersion), text(profile.version));
  EXPECT_EQ(c.get(id::PlayerModel), text(profile.model));
}

// Write protection (code 103) cannot go away by trying again.
TEST(OperationCycle, NoRetryErrorEndsTheCycleAtOnce) {
  ControlRig c;
  c.put(id::USB, yes());
  c.putFile(1, "SONG.MP3", std::vector<uint8_t>(100, 1));
  c.rig.state().cardWriteProtected = true;
  // The status query and the refresh run before the log is cleared. Their own connects would
  // otherwise be counted below, where exactly one connect is expected for the delete.
  ASSERT_EQ(c.call(id::GetPlayerStatus), yes(true));
  ASSERT_EQ(c.call(id::RefreshExternalMemory), yes(true));
  // With Retry at 2 an ordinary failure would give three errors. Exactly one error 103 and no
  // retry message show that this code ends the loop early.
  c.put(id::Retry, i4(2));
  c.events.fired.clear();
  EXPECT_EQ(c.call(id::DeleteFileInExternalMemory, {text("SONG.MP3")}), yes(false));
  EXPECT_EQ(c.events.errorCodes(), std::vector<int>{103});
  EXPECT_EQ(c.events.count(event::kOnConnected), 1);
  EXPECT_TRUE(retryMessages(c.events).empty());
}

TEST(OperationCycle, StopDuringTheOperationEndsTheAttempts) {
  ControlRig c;
  c.put(id::USB, yes());
  c.put(id::Retry, i4(2));
  ScratchDir pc;
  const std::string source = pc.write("song.mp3", std::vector<uint8_t>(200000, 0x55));
  ASSERT_EQ(c.call(id::RefreshExternalMemory), yes(true));
  c.events.fired.clear();
  // The handler calls Stop from inside the send event, while the copy is still running further up
  // the call stack. It does so at every send event, yet the message and the stop event must each
  // appear once.
  c.events.react = [&c](const EventLog::Fired& f) {
    if (f.event == event::kOnSend) c.call(id::Stop);
  };
  EXPECT_EQ(c.call(id::CopyToExternalMemory, {text(source), text("SONG.MP3")}), yes(false));
  EXPECT_EQ(c.events.countMessage("Broken by user"), 1);
  EXPECT_EQ(c.events.count(event::kOnStop), 1);
  // Retry is 2, but a stopped operation counts as ended by the user, so no second connect follows.
  EXPECT_EQ(c.events.count(event::kOnConnected), 1);
  EXPECT_TRUE(retryMessages(c.events).empty());
}

// Between two attempts Stop has no effect: the next connect clears it.
TEST(OperationCycle, StopDuringThePauseIsClearedByTheNextConnect) {
  ControlRig c;
  c.put(id::USB, yes());
  c.put(id::Retry, i4(2));
  c.rig.sim.player.faults().noAnswer = true;
  c.events.react = [&c](const EventLog::Fired& f) {
    // The retry message comes after the first attempt has failed and before the second connects,
    // so Stop arrives when no operation is running.
    if (f.event == event::kOnMessage && f.args[0].asString() == "Retry 1 ...") c.call(id::Stop);
  };
  EXPECT_EQ(c.call(id::RefreshExternalMemory), yes(false));
  // All three attempts still run, 1 + 2 retries, and no stop event is fired. A Stop request does
  // not carry over into the next attempt.
  EXPECT_EQ(c.events.errorCodes(), std::vector<int>(3, kNoAnswerCode));
  EXPECT_EQ(c.events.count(event::kOnStop), 0);
  EXPECT_EQ(c.events.countMessage("Broken by user"), 0);
}

TEST(OperationCycle, HeldLinkRunsRetryCycleMembersOnceWithoutConnecting) {
  ControlRig c;
  c.put(id::USB, yes());
  c.put(id::Retry, i4(2));
  EXPECT_EQ(c.call(id::Connect), yes(true));
  EXPECT_EQ(c.events.count(event::kOnConnected), 1);
  // The count stays at 1 after this refresh: while the link is held, the member uses it as it is
  // and does not connect.
  EXPECT_EQ(c.call(id::RefreshExternalMemory), yes(true));
  EXPECT_EQ(c.events.count(event::kOnConnected), 1);
  // A forced cycle connects anyway, and its disconnect closes the held link.
  EXPECT_EQ(c.call(id::MakeDirInExternalMemory, {text("\\NEWDIR")}), yes(true));
  EXPECT_EQ(c.events.count(event::kOnConnected), 2);
  EXPECT_EQ(c.ctrl->engine().Connected, 0);
  // The mode outlives the link: the forced cycle has closed it, yet the mode stays Held until
  // Disconnect is called. Held therefore does not imply that the engine is connected.
  EXPECT_EQ(controlProcessState().connectionMode, ConnectionMode::Held);

  // Connecting again opens the link that the forced cycle closed. This is the third connect, after
  // the first Connect and the one made by MakeDir.
  EXPECT_EQ(c.call(id::Connect), yes(true));
  c.rig.sim.player.faults().noAnswer = true;
  // On a held link a failure is final. Retry is still 2, but there is neither a retry message nor
  // a new connect.
  EXPECT_EQ(c.call(id::RefreshExternalMemory), yes(false));
  EXPECT_EQ(c.events.count(event::kOnConnected), 3);
  EXPECT_TRUE(retryMessages(c.events).empty());
  c.call(id::Disconnect);
  EXPECT_EQ(controlProcessState().connectionMode, ConnectionMode::PerCall);
  EXPECT_EQ(c.ctrl->engine().Connected, 0);
}

// USB first, then ECP, else bidirectional mode; the link properties follow for good.
TEST(AutoDetect, FindsTheLinkThatAnswers) {
  struct Case {
    const char* what;
    bool usb, parallel;
    bool ecp, byte, usbProperty;
    int linkKind;
    bool succeeds;
  } cases[] = {
      {"only USB", true, false, false, false, true, kLinkUsb, true},
      {"only ECP", false, true, true, false, false, kLinkEcp, true},
      {"nothing", false, false, false, true, false, kLinkByte, false},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    ControlRig c;
    c.rig.sim.usb.attached = k.usb;
    c.rig.sim.byteStream.failOpen = !k.parallel;
    // Starting from Byte means that finding USB or ECP has to clear this property as well, not
    // just set its own.
    c.put(id::Byte, yes());
    c.put(id::AutoDetectCommunication, yes());
    // The flag is cleared after the settings above, so a true value at the end can only come from
    // the refresh. That holds even when nothing answers and the link stays at Byte.
    c.ctrl->setModified(false);
    EXPECT_EQ(c.call(id::RefreshExternalMemory), yes(k.succeeds));
    EXPECT_EQ(c.get(id::ECP), yes(k.ecp));
    EXPECT_EQ(c.get(id::Byte), yes(k.byte));
    EXPECT_EQ(c.get(id::USB), yes(k.usbProperty));
    EXPECT_EQ(c.ctrl->engine().LinkKind, k.linkKind);
    EXPECT_TRUE(c.ctrl->modified());
    // The probe that found the link connected too.
    EXPECT_EQ(c.events.count(event::kOnConnected), k.succeeds ? 2 : 0);
  }
}

// The probe connects without identifying; when the real connect then fails, the member did
// nothing and says so.
TEST(AutoDetect, ProbeSuccessAloneIsNotASuccessfulOperation) {
  ControlRig c;
  // The parallel side cannot open, while USB is attached but its player is silent. The probe thus
  // settles on USB, and the failure comes only from the real connect.
  c.rig.sim.byteStream.failOpen = true;
  c.rig.sim.player.faults().noAnswer = true;
  c.put(id::AutoDetectCommunication, yes());
  EXPECT_EQ(c.call(id::RefreshExternalMemory), yes(false));
  // The detected link is kept as a property although the operation failed. Just one error is
  // reported, because the probe raises none and Retry is left at its default.
  EXPECT_EQ(c.get(id::USB), yes(true));
  EXPECT_EQ(c.events.errorCodes(), std::vector<int>{kNoAnswerCode});
}

TEST(StatusRule, HeldAndPerCallQueriesSetTheStatusProperties) {
  // Both ways of querying must fill the same properties. They differ only in the link afterwards:
  // a held one stays connected, a per-call one is closed again.
  for (bool held : {false, true}) {
    SCOPED_TRACE(held);
    ControlRig c;
    c.put(id::USB, yes());
    c.rig.state().playMode = 2;
    c.rig.state().volume = 9;
    c.rig.state().cardPresent = false;
    c.rig.state().currentFileName = "TRACK.MP3";
    if (held) {
      ASSERT_EQ(c.call(id::Connect), yes(true));
    }
    EXPECT_EQ(c.call(id::GetPlayerStatus), yes(true));
    EXPECT_EQ(c.get(id::PlayerMode), i2(2));
    EXPECT_EQ(c.get(id::PlayerVolume), i2(9));
    EXPECT_EQ(c.get(id::PlayerCard), yes(false));
    EXPECT_EQ(c.get(id::PlayerFileName), text("TRACK.MP3"));
    EXPECT_EQ(c.ctrl->engine().Connected, held ? 1 : 0);
  }
}

}  // namespace
