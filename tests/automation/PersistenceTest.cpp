// The persisted properties: the 82-byte block, the property bag, and the engine settings every
// exchange copies.

#include <gtest/gtest.h>

#include "ControlRig.h"
#include "automation/PropertyExchange.h"

using namespace plyrlink;
using namespace plyrtest;

namespace {

using Bytes = std::vector<uint8_t>;

// A default block as the table lays it out, with empty identification strings and the given
// extent and card state.
Bytes defaultBlock(uint8_t extentX, uint8_t extentY, bool card) {
  // clang-format off
  return {
      0x00, 0x00, 0x01, 0x00,  // version 1.0
      extentX, 0x00, 0x00, 0x00,
      extentY, 0x00, 0x00, 0x00,
      0x00, 0x00, 0x00, 0x00,  // no stock properties
      0x01, 0x00, 0x00, 0x00,  // ECP, FAT, USB, Byte
      0x01, 0x00, 0x00, 0x00,  // LPTID
      0x00, 0x00, 0x00, 0x00,  // Retry
      0xB8, 0x0B, 0x00, 0x00,  // ConTimeOut 3000
      0x88, 0x13, 0x00, 0x00,  // ReadTimeOut 5000
      0x88, 0x13, 0x00, 0x00,  // WriteTimeOut 5000
      0x60, 0xEA, 0x00, 0x00,  // EraseTimeOut 60000
      0x10, 0x27, 0x00, 0x00,  // RenameTimeOut 10000
      0x60, 0xEA, 0x00, 0x00,  // FormatTimeOut 60000
      0x10, 0x27, 0x00, 0x00,  // FileInfoTimeOut 10000
      0x10, 0x27, 0x00, 0x00,  // ReplaceTimeOut 10000
      0x00, 0x00, 0x00, 0x00,  // USBICG
      0x00, 0x00, 0x00, 0x00,  // USBIBG
      0x00,                    // DelayedByte
      0x00, 0x00, 0x00, 0x00, 0x00, 0x00,  // six empty strings
      0x01,                        // AutoRefresh
      static_cast<uint8_t>(card),  // Card: the engine's card state
      0x00, 0x00, 0x00, 0x00, 0x00,  // PlayerECC, DockingStation, SC4ToWAV, F2ROLD, AutoDetect
  };
  // clang-format on
}

// The 30 persisted properties, some of them by bare number. The order is not that of the block; it
// only has to be the same when values are saved and when they are compared, since both go by
// index. A newly persisted property belongs here too, or the round trip will not check it.
const Dispid kPersisted[] = {id::LPTID,
                             id::ConTimeOut,
                             id::FormatTimeOut,
                             id::WriteTimeOut,
                             id::ReadTimeOut,
                             id::EraseTimeOut,
                             id::FileInfoTimeOut,
                             id::Retry,
                             id::ReplaceTimeOut,
                             id::RenameTimeOut,
                             id::ECP,
                             id::PlayerVersion,
                             id::PlayerDate,
                             id::PlayerModel,
                             id::StationVersion,
                             18,
                             19,
                             21,
                             22,
                             id::USB,
                             id::FAT,
                             id::Byte,
                             33,
                             id::PlayerECC,
                             35,
                             36,
                             37,
                             id::Card,
                             id::AutoDetectCommunication,
                             40};

TEST(Persistence, DefaultBlockIs82BytesAsTheTableGives) {
  for (bool card : {false, true}) {
    SCOPED_TRACE(card);
    ControlRig c;
    // The card state has to be set before the reset, because the default of Card is taken from the
    // engine at that moment.
    c.ctrl->engine().process().cardPresent = card;
    c.ctrl->resetToDefaults();
    // Both extents are below 256, so each fits the single low byte that defaultBlock fills in.
    c.ctrl->setExtent(0x40, 0x20);
    const Bytes block = c.ctrl->saveBlock();
    EXPECT_EQ(block.size(), 82u);
    EXPECT_EQ(block, defaultBlock(0x40, 0x20, card));
  }
}

TEST(Persistence, SavedBlockLoadsBackToTheSameProperties) {
  Bytes block;
  std::vector<Variant> saved;
  {
    ControlRig c;
    // The identification strings are set in the engine because the properties follow it. The two
    // attempts below to write "x" must leave no trace in the block.
    c.ctrl->engine().process().playerVersion = "1.05";
    c.ctrl->engine().process().stationModel = "DS-1";
    // The values differ from the defaults wherever the test relies on them, so a property that was
    // skipped in saving or loading cannot pass by chance.
    const std::pair<Dispid, Variant> settings[] = {{id::LPTID, i4(2)},
                                                   {id::Retry, i4(3)},
                                                   {id::ConTimeOut, i4(4000)},
                                                   {id::ReadTimeOut, i4(6000)},
                                                   {id::EraseTimeOut, i4(7000)},
                                                   {id::FileInfoTimeOut, i4(8000)},
                                                   {id::ECP, yes(false)},
                                                   {id::FAT, yes()},
                                                   {19, yes()},
                                                   {35, yes(false)},
                                                   {21, yes()},
                                                   {22, yes()},
                                                   {37, yes()},
                                                   {id::AutoDetectCommunication, yes()},
                                                   {33, i4(5)},
                                                   {36, i4(7)},
                                                   {id::PlayerVersion, text("x")},
                                                   {17, text("x")}};
    for (const auto& [dispid, value] : settings) c.put(dispid, value);
    c.ctrl->setExtent(1000, 500);
    block = c.ctrl->saveBlock();
    for (Dispid dispid : kPersisted) saved.push_back(c.get(dispid));
  }
  // An empty string takes one length byte, already counted in the 82. "1.05" and "DS-1" add four
  // characters each, which gives 90.
  EXPECT_EQ(block.size(), 82u + 4 + 4);
  ControlRig c;
  EXPECT_TRUE(c.ctrl->loadBlock(block));
  for (size_t i = 0; i < std::size(kPersisted); ++i)
    EXPECT_EQ(c.get(kPersisted[i]), saved[i]) << kPersisted[i];
  EXPECT_EQ(c.get(id::PlayerVersion), text("1.05"));
  EXPECT_EQ(c.ctrl->extentWidth(), 1000);
  // Saving what was just loaded must give the same bytes again, so nothing is lost or altered
  // between block and properties.
  EXPECT_EQ(c.ctrl->saveBlock(), block);
  // What the engine took from the loaded block.
  PlayerEngine& e = c.ctrl->engine();
  // ECP was stored as false and USB was never chosen, which leaves the engine with kLinkByte.
  EXPECT_EQ(e.LinkKind, kLinkByte);
  EXPECT_EQ(e.LptNumber, 2);
  EXPECT_EQ(e.RetryCount, 3);
  EXPECT_EQ(e.ConnectTimeout, 4000u);
  EXPECT_EQ(e.FileInfoTimeout, 8000u);
  EXPECT_EQ(e.DelayedByte, 1);
  EXPECT_EQ(e.AutoRefresh, 0);
  EXPECT_EQ(e.DockingStation, 1);
  EXPECT_EQ(e.Sc4ToWav, 1);
  EXPECT_TRUE(e.model.listsByPath);
  EXPECT_EQ(e.transferState().usbIcg, 5u);
  EXPECT_EQ(e.transferState().usbIbg, 7u);
  // Loading copies values into the control without marking it changed, so a container is not asked
  // to save right after opening.
  EXPECT_FALSE(c.ctrl->modified());
}

// Stored values are not clamped: only setting a property is.
TEST(Persistence, StoredTimeOutReachesTheEngineAsItIs) {
  ControlRig c;
  c.ctrl->setExtent(0x40, 0x20);
  Bytes block = defaultBlock(0x40, 0x20, true);
  // Bytes 28 to 31 hold ConTimeOut with the low byte first. The default 3000 is B8 0B, so both
  // bytes must be replaced to get 200.
  block[28] = 200;
  block[29] = 0;
  ASSERT_TRUE(c.ctrl->loadBlock(block));
  EXPECT_EQ(c.ctrl->engine().ConnectTimeout, 200u);
  EXPECT_EQ(c.get(id::ConTimeOut), i4(200));
  // The same 200 set through the property is raised to 1000 in the engine, which shows that the
  // lower limit belongs to the setter and not to the exchange.
  c.put(id::ConTimeOut, i4(200));
  EXPECT_EQ(c.ctrl->engine().ConnectTimeout, 1000u);
}

TEST(Persistence, BlockWithUsbConnectsOverUsb) {
  ControlRig c;
  Bytes block = defaultBlock(0x40, 0x20, true);
  // The four flag bytes start at 16 in the order ECP, FAT, USB, Byte. ECP is on by default and is
  // cleared so that USB is the only link selected.
  block[16] = 0;  // ECP
  block[18] = 1;  // USB
  // With the parallel stream closed, a successful refresh must have gone over USB. No link
  // property is set after loading, so the choice comes from the block alone.
  c.rig.sim.byteStream.failOpen = true;
  ASSERT_TRUE(c.ctrl->loadBlock(block));
  EXPECT_EQ(c.ctrl->engine().LinkKind, kLinkUsb);
  EXPECT_EQ(c.call(id::RefreshExternalMemory), yes(true));
}

TEST(Persistence, ShortOrForeignBlockLeavesTheRestAtDefaults) {
  Bytes block = defaultBlock(0x40, 0x20, true);
  // The two changed bytes lie on either side of the cut at 40, so one value can be read from the
  // short block and the other cannot.
  block[24] = 4;  // Retry
  block[68] = 1;  // DelayedByte
  {
    ControlRig c;
    // The first 40 bytes end just after WriteTimeOut. The load reports false but keeps what it has
    // read: Retry becomes 4, while property 19, stored at byte 68, stays at its default.
    EXPECT_FALSE(c.ctrl->loadBlock(std::span(block).first(40)));
    EXPECT_EQ(c.get(id::Retry), i4(4));
    EXPECT_EQ(c.get(19), yes(false));
    EXPECT_EQ(c.get(id::ConTimeOut), i4(3000));
  }
  {
    ControlRig c;
    Bytes foreign = block;
    foreign[2] = 2;  // version 2.0
    // The version is checked before any property is taken. Retry stays 0 although the block holds
    // 4, unlike the short block above.
    EXPECT_FALSE(c.ctrl->loadBlock(foreign));
    EXPECT_EQ(c.get(id::Retry), i4(0));
  }
  {
    // A string running past the end of the block.
    ControlRig c;
    // Byte 69 is the length of the first string and the last byte kept. It promises 200 characters
    // where none follow, so the string stays empty, and property 35, stored after the strings,
    // keeps its default of true.
    Bytes broken(block.begin(), block.begin() + 70);
    broken[69] = 200;
    EXPECT_FALSE(c.ctrl->loadBlock(broken));
    EXPECT_EQ(c.get(id::PlayerVersion), text(""));
    EXPECT_EQ(c.get(35), yes(true));
  }
}

TEST(Persistence, PropertyBagKeepsEveryValueByName) {
  // The bag is declared outside the inner scope because it has to outlive the control that fills
  // it.
  MemoryPropertyBag bag;
  {
    ControlRig c;
    c.put(id::Retry, i4(2));
    c.put(id::USB, yes());
    c.ctrl->engine().process().playerModel = "QX-48V";
    // Setting the property does not change the model. The bag must receive "QX-48V", the engine's
    // value.
    c.put(id::PlayerModel, text("taken from the engine"));
    BagWriter writer(bag);
    c.ctrl->exchange(writer);
  }
  // 65536 is 0x00010000, version 1.0 in the same form as the first four bytes of the block.
  EXPECT_EQ(bag.read("_Version"), i4(65536));
  EXPECT_EQ(bag.read("_StockProps"), i4(0));
  EXPECT_EQ(bag.read("Retry"), i4(2));
  EXPECT_EQ(bag.read("USB"), yes(true));
  EXPECT_EQ(bag.read("PlayerModel"), text("QX-48V"));
  // The 30 are the properties listed in kPersisted; the other four include _Version and
  // _StockProps. A new persisted property changes this count.
  EXPECT_EQ(bag.values().size(), 4u + 30u);
  EXPECT_FALSE(bag.read("EPP"));

  // 200 is below the limit that setting the property would apply. Reading it back as 200 shows
  // that values from a bag are not clamped either.
  bag.write("ConTimeOut", i4(200));
  MemoryPropertyBag partial;
  // A bag with a single value stands for incomplete stored data. Names it lacks fall back to the
  // defaults, here 3000 for the timeout, ECP for the link and an empty model, without disturbing
  // the Retry it does have.
  partial.write("Retry", i4(1));
  for (const MemoryPropertyBag* source : {&bag, &partial}) {
    ControlRig c;
    BagReader reader(*source);
    c.ctrl->exchange(reader);
    const bool full = source == &bag;
    EXPECT_EQ(c.get(id::Retry), i4(full ? 2 : 1));
    EXPECT_EQ(c.ctrl->engine().ConnectTimeout, full ? 200u : 3000u);
    EXPECT_EQ(c.ctrl->engine().LinkKind, full ? kLinkUsb : kLinkEcp);
    EXPECT_EQ(c.get(id::PlayerModel), text(full ? "QX-48V" : ""));
  }
}

}  // namespace
