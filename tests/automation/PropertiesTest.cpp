// Setting properties: the clamps, the link rule and the properties that mirror the engine.

#include <gtest/gtest.h>

#include "ControlRig.h"
#include "platform/CodePage.h"

using namespace plyrlink;
using namespace plyrtest;

namespace {

// Drives a control by dispid through ControlRig's put and get, then compares what a container
// would read back with the state of the engine behind it. The two can differ: a value may be
// raised, overruled by the engine, shortened on its way there, or held back until a block is
// loaded. Every test builds its own ControlRig, so puts in one test don't act on another test's
// control.
TEST(Properties, TimeOutsAndRetryAreRaisedToTheirLeastValues) {
  struct Case {
    Dispid dispid;
    uint32_t PlayerEngine::*setting;
    // The value put is signed. The -1 row must end at 1000; taken as unsigned it would be
    // 4294967295 and pass the minimum.
    int32_t set;
    int32_t stored;
  } cases[] = {
      {id::ConTimeOut, &PlayerEngine::ConnectTimeout, 200, 1000},
      {id::ConTimeOut, &PlayerEngine::ConnectTimeout, 1500, 1500},
      {id::FormatTimeOut, &PlayerEngine::FormatTimeout, 999, 1000},
      {id::WriteTimeOut, &PlayerEngine::WriteTimeout, -1, 1000},
      {id::ReadTimeOut, &PlayerEngine::ReadTimeout, 1000, 1000},
      {id::EraseTimeOut, &PlayerEngine::EraseTimeout, 0, 1000},
      {id::FileInfoTimeOut, &PlayerEngine::FileInfoTimeout, 2000, 5000},
      {id::ReplaceTimeOut, &PlayerEngine::ReplaceTimeout, 4999, 5000},
      {id::RenameTimeOut, &PlayerEngine::RenameTimeout, 7000, 7000},
  };
  // One control serves all rows, so the second ConTimeOut row replaces the 1000 left by the first
  // with 1500: the limit is a floor, not a fixed value.
  ControlRig c;
  for (const Case& k : cases) {
    SCOPED_TRACE(k.dispid);
    c.put(k.dispid, i4(k.set));
    EXPECT_EQ(c.get(k.dispid), i4(k.stored));
    EXPECT_EQ(c.ctrl->engine().*k.setting, static_cast<uint32_t>(k.stored));
  }
  // Retry has a floor of 0 instead of a time: -3 becomes 0, while 2 reaches the engine unchanged.
  c.put(id::Retry, i4(-3));
  EXPECT_EQ(c.get(id::Retry), i4(0));
  c.put(id::Retry, i4(2));
  EXPECT_EQ(c.ctrl->engine().RetryCount, 2);
  EXPECT_TRUE(c.ctrl->modified());
}

TEST(Properties, LinkPropertiesKeepOneAnotherConsistent) {
  struct Case {
    Dispid set;
    bool value;
    // The four switches expected after the put. Exactly one is true in each row: clearing EPP,
    // Byte or USB falls back to ECP, and clearing ECP falls back to Byte.
    bool ecp, epp, byte, usb;
    int linkKind;
  } cases[] = {
      {id::ECP, true, true, false, false, false, kLinkEcp},
      {id::ECP, false, false, false, true, false, kLinkByte},
      {id::EPP, true, false, true, false, false, kLinkEpp},
      {id::EPP, false, true, false, false, false, kLinkEcp},
      {id::Byte, true, false, false, true, false, kLinkByte},
      {id::Byte, false, true, false, false, false, kLinkEcp},
      {id::USB, true, false, false, false, true, kLinkUsb},
      {id::USB, false, true, false, false, false, kLinkEcp},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(testing::Message() << k.set << " = " << k.value);
    ControlRig c;
    // Start from a state where every property differs from at least one case.
    c.put(id::EPP, yes());
    // With EPP selected, Byte and USB are already off, yet putting false to either still moves the
    // link to ECP.
    c.put(k.set, yes(k.value));
    EXPECT_EQ(c.get(id::ECP), yes(k.ecp));
    EXPECT_EQ(c.get(id::EPP), yes(k.epp));
    EXPECT_EQ(c.get(id::Byte), yes(k.byte));
    EXPECT_EQ(c.get(id::USB), yes(k.usb));
    EXPECT_EQ(c.ctrl->engine().LinkKind, k.linkKind);
  }
}

TEST(Properties, EngineStatePropertiesUndoWhatIsSet) {
  ControlRig c;
  // Written straight into the engine's process state, so no exchange with a player is needed to
  // have values to mirror.
  c.ctrl->engine().process().playerVersion = "1.23";
  c.ctrl->engine().process().playerMode = 3;
  c.put(id::PlayerVersion, text("9.99"));
  EXPECT_EQ(c.get(id::PlayerVersion), text("1.23"));
  c.put(id::PlayerMode, i2(7));
  EXPECT_EQ(c.get(id::PlayerMode), i2(3));
  // Card and PlayerECC are put to the opposite of what they must read, so a put that stuck would
  // show.
  c.put(id::Card, yes(false));
  EXPECT_EQ(c.get(id::Card), yes(true));
  c.put(id::PlayerECC, yes(true));
  EXPECT_EQ(c.get(id::PlayerECC), yes(false));
}

TEST(Properties, FontNameReachesTheEngineInThePlayerCodePageCutTo255) {
  ControlRig c;
  const std::string longName(300, 'A');
  c.put(id::FontName, text(longName));
  // The property keeps all 300 characters; just the engine's copy is cut to 255.
  EXPECT_EQ(c.get(id::FontName), text(longName));
  EXPECT_EQ(c.ctrl->engine().FontName, std::string(255, 'A'));
  c.put(id::FontName, text("Caf\xC3\xA9"));  // é in UTF-8
  EXPECT_EQ(c.ctrl->engine().FontName, fromUtf8("Caf\xC3\xA9"));
}

TEST(Properties, FatReachesTheEngineOnlyThroughAnExchange) {
  ControlRig c;
  c.put(id::FAT, yes());
  EXPECT_FALSE(c.ctrl->engine().model.listsByPath);
  // Loading the control's own saved block is the exchange: it carries FAT into the model, which
  // the put alone left false.
  c.ctrl->loadBlock(c.ctrl->saveBlock());
  EXPECT_TRUE(c.ctrl->engine().model.listsByPath);
}

}  // namespace
