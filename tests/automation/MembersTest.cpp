// Members as a container uses them on the simulated player: the card's list through the
// getters, copies both ways with their events, stream checks, firmware and the fixed results.

#include <gtest/gtest.h>

#include "ControlRig.h"

using namespace plyrlink;
using namespace plyrtest;

namespace {

// The order of calls matters: refresh, read the free space, copy, refresh again, and only then
// read by index. The second refresh makes the count and entry 0 describe the card with the new
// file on it, and the copy back then finds the file by its long name.
TEST(Members, FileCopiedToTheCardIsListedAndCopiedBack) {
  ControlRig c;
  c.put(id::USB, yes());
  ScratchDir pc;
  // 70000 does not fit in 16 bits. A size cut to 16 bits anywhere on the way would come back as
  // 70000 - 65536 = 4464 and fail the size checks below.
  const std::vector<uint8_t> song = patterned(70000);
  const std::string source = pc.write("song.mp3", song);
  ASSERT_EQ(c.call(id::RefreshExternalMemory), yes(true));
  const int32_t freeBefore = c.call(id::GetFreeSpaceInExternalMemory).asI4();
  EXPECT_GT(freeBefore, 70000);
  EXPECT_GE(c.call(id::GetTotalSpaceInExternalMemory).asI4(), freeBefore);

  ASSERT_EQ(c.call(id::CopyToExternalMemory, {text(source), text("Song one.mp3")}), yes(true));
  ASSERT_GT(c.events.count(event::kOnSend), 0);
  // The lambda runs at once and walks the log backwards, so it yields the arguments of the last
  // send event. Without such an event it would return an empty vector and lastSend[1] would be out
  // of range, which is why the count is asserted first. The const reference keeps the returned
  // temporary alive.
  const auto& lastSend = [&c] {
    for (auto f = c.events.fired.rbegin(); f != c.events.fired.rend(); ++f)
      if (f->event == event::kOnSend) return f->args;
    return std::vector<Variant>{};
  }();
  EXPECT_EQ(lastSend[1], i4(70000));

  ASSERT_EQ(c.call(id::RefreshExternalMemory), yes(true));
  ASSERT_EQ(c.call(id::GetFileCountInExternalMemory), i4(1));
  EXPECT_EQ(c.call(id::GetFileNameInExternalMemory, {i4(0)}), text("Song one.mp3"));
  EXPECT_EQ(c.call(id::GetFileSizeInExternalMemory, {i4(0)}), i4(70000));
  // Only the first four characters are compared. They show that the short name is in capitals and
  // derived from the long one, while the rest of it is left open.
  EXPECT_EQ(c.call(id::GetShortNameInExternalMemory, {i4(0)}).asString().substr(0, 4), "SONG");
  // 0x10 is the directory bit, the same one IsDirectory tests, so the copied entry must be a plain
  // file.
  EXPECT_EQ(c.call(id::GetFileAttrInExternalMemory, {i4(0)}).asI2() & 0x10, 0);
  // Element 0 is the list index and the three by-reference I2 values are outputs. The vector is
  // passed to invoke as a named variable because the results are read back from it afterwards.
  std::vector<Variant> date = {i4(0), i2(0).setByRef(), i2(0).setByRef(), i2(0).setByRef()};
  EXPECT_EQ(c.invoke(id::GetFileDateInExternalMemory, date), yes(true));
  EXPECT_EQ(date[1].type(), VarType::I2);
  // FAT dates count years from 1980, so a smaller year would mean the slot was not filled from a
  // directory entry. The slot must also keep its I2 type and its by-reference flag.
  EXPECT_GE(date[1].asI2(), 1980);
  EXPECT_TRUE(date[1].byRef());
  // Index 5 lies outside a list of one entry. A member with output arguments reports that by
  // returning false, a member returning text by an empty string.
  std::vector<Variant> outside = {i4(5), i2(0).setByRef(), i2(0).setByRef(), i2(0).setByRef()};
  EXPECT_EQ(c.invoke(id::GetFileTimeInExternalMemory, outside), yes(false));
  EXPECT_EQ(c.call(id::GetFileNameInExternalMemory, {i4(5)}), text(""));

  const std::string back = pc.file("back.mp3");
  ASSERT_EQ(c.call(id::CopyFromExternalMemory, {text("Song one.mp3"), text(back)}), yes(true));
  EXPECT_EQ(ScratchDir::read(back), song);
  EXPECT_GT(c.events.count(event::kOnReceive), 0);
  // The log has not been cleared since the start, so this also covers the two calls with index 5:
  // a bad index raises no error event.
  EXPECT_TRUE(c.events.errorCodes().empty());
}

// The test never creates \NOWHERE, yet the refresh succeeds and both files are counted. The path
// argument therefore neither narrows the list nor makes the call fail.
TEST(Members, RefreshOfASubdirectoryListsTheWholeMemory) {
  ControlRig c;
  c.put(id::USB, yes());
  c.putFile(1, "A.MP3", patterned(10));
  c.putFile(1, "B.MP3", patterned(20));
  EXPECT_EQ(c.call(id::RefreshSubDirInExternalMemory, {text("\\NOWHERE")}), yes(true));
  EXPECT_EQ(c.call(id::GetFileCountInExternalMemory), i4(2));
}

// A failed refresh leaves an empty list, not the last one.
TEST(Members, FailedRefreshEmptiesTheList) {
  ControlRig c;
  c.put(id::USB, yes());
  c.putFile(1, "A.MP3", patterned(10));
  // The list must first hold one entry. Otherwise the zero count at the end could come from a list
  // that was never filled instead of one that was emptied.
  ASSERT_EQ(c.call(id::RefreshExternalMemory), yes(true));
  ASSERT_EQ(c.call(id::GetFileCountInExternalMemory), i4(1));
  c.rig.sim.player.faults().noAnswer = true;
  EXPECT_EQ(c.call(id::RefreshExternalMemory), yes(false));
  EXPECT_EQ(c.call(id::GetFileCountInExternalMemory), i4(0));
  // The free space is reset along with the list, so after a failed refresh a container reads 0
  // here and has to go by the member's result.
  EXPECT_EQ(c.call(id::GetFreeSpaceInExternalMemory), i4(0));
}

TEST(Members, IsDirectoryTestsBitFour) {
  ControlRig c;
  // 48 is 0x30, the directory bit plus another one, and 32 is 0x20, that other bit alone. The pair
  // tells a bit test apart from a comparison with 16 or a check for nonzero.
  const std::pair<int16_t, bool> cases[] = {{16, true}, {48, true}, {32, false}, {0, false}};
  for (const auto& [attribute, directory] : cases)
    EXPECT_EQ(c.call(id::IsDirectory, {i2(attribute)}), yes(directory)) << attribute;
}

TEST(Members, LastErrorCodeIsZeroEvenAfterAnError) {
  ControlRig c;
  c.put(id::USB, yes());
  c.rig.sim.usb.attached = false;
  EXPECT_EQ(c.call(id::RefreshExternalMemory), yes(false));
  // This makes sure an error was really reported before the getter is asked. The code reaches a
  // container through the error event, since the getter still gives 0.
  ASSERT_FALSE(c.events.errorCodes().empty());
  EXPECT_EQ(c.call(id::GetLastErrorCode), i4(0));
}

// The message texts are compared exactly, including the space before the colon in the dimension
// messages. The external member names itself SmartMedia and the internal one FlashMemory, so a
// changed word or space breaks a case here.
TEST(Members, StreamWriteAcceptsOnlyAZeroBasedArrayOf2To512Bytes) {
  const std::string smartMedia = "WriteStreamInSmartMedia";
  const std::string flash = "WriteStreamInFlashMemory";
  auto array = [](std::vector<ArrayBound> bounds) {
    // The data length is the product of all dimensions, so the bytes always match the bounds. For
    // 16 by 16 that gives 256, within the accepted 2 to 512, which leaves the number of dimensions
    // as the only reason to reject it.
    uint64_t n = 1;
    for (const ArrayBound& b : bounds) n *= b.elements;
    return Variant::bytes(ByteArray{std::move(bounds), std::vector<uint8_t>(n, 0x5A)});
  };
  struct Case {
    const char* what;
    Dispid dispid;
    Variant value;
    std::string message;  // empty: accepted
  } cases[] = {
      {"one element", id::WriteStreamInExternalMemory, array({{0, 1}}),
       smartMedia + ": The array(0-based) may have at most 512 elements"},
      {"513 elements", id::WriteStreamInExternalMemory, array({{0, 513}}),
       smartMedia + ": The array(0-based) may have at most 512 elements"},
      {"lower bound 1", id::WriteStreamInInternalMemory, array({{1, 100}}),
       flash + ": The array(0-based) may have at most 512 elements"},
      {"two dimensions", id::WriteStreamInExternalMemory, array({{0, 16}, {0, 16}}),
       smartMedia + " : The array may only have a single dimension"},
      {"two dimensions", id::WriteStreamInInternalMemory, array({{0, 16}, {0, 16}}),
       flash + " : The array may only have a single dimension"},
      {"a text", id::WriteStreamInExternalMemory, text("bytes"),
       "Invalid parameter passed in " + smartMedia},
      {"a number", id::WriteStreamInInternalMemory, i4(512),
       "Invalid parameter passed in " + flash},
      {"fewer bytes than its bounds", id::WriteStreamInExternalMemory,
       Variant::bytes(ByteArray{{{0, 100}}, std::vector<uint8_t>(10)}),
       "Invalid parameter passed in " + smartMedia},
      {"two elements", id::WriteStreamInExternalMemory, array({{0, 2}}), ""},
      {"512 elements", id::WriteStreamInExternalMemory, array({{0, 512}}), ""},
  };
  for (Case& k : cases) {
    SCOPED_TRACE(k.what);
    // Each case gets its own rig, so the shown messages and the command count belong to that case
    // alone.
    ControlRig c;
    const Variant result = c.call(k.dispid, {k.value});
    // An accepted array is recognised by the absence of a message. The result is compared only for
    // rejected arrays, where it must be false.
    if (k.message.empty()) {
      EXPECT_TRUE(c.site.shown.empty());
    } else {
      EXPECT_EQ(result, yes(false));
      ASSERT_EQ(c.site.shown.size(), 1u);
      EXPECT_EQ(c.site.shown[0].first, k.message);
    }
    // This holds for accepted arrays as well: in this test none of the calls sends a command to
    // the player.
    EXPECT_EQ(c.commandsSeen(), 0u);
  }
}

// The upgrade selects USB for good, whatever the link properties say, until a link property
// is set or the properties are exchanged.
TEST(Members, FirmwareUpgradeKeepsUsbSelected) {
  ControlRig c;
  ScratchDir pc;
  const std::vector<uint8_t> image = patterned(1000);
  // Only USB works, so a refresh that succeeds went over USB.
  c.rig.sim.byteStream.failOpen = true;
  ASSERT_EQ(c.get(id::ECP), yes(true));
  EXPECT_EQ(c.call(id::FirmwareUpgrade, {text(pc.write("fw.bin", image))}), yes(true));
  const std::vector<uint8_t>& received = c.rig.state().firmware;
  // The player may hold more bytes than the image, so only the beginning is compared. The size
  // check must come first, because std::equal reads as many received bytes as the image has.
  ASSERT_GE(received.size(), image.size());
  EXPECT_TRUE(std::equal(image.begin(), image.end(), received.begin()));
  // The link properties still show ECP although the engine now uses USB. Two refreshes follow
  // because one alone would not show that the selection outlasts the next operation.
  EXPECT_EQ(c.get(id::ECP), yes(true));
  EXPECT_EQ(c.get(id::USB), yes(false));
  EXPECT_EQ(c.call(id::RefreshExternalMemory), yes(true));
  EXPECT_EQ(c.call(id::RefreshExternalMemory), yes(true));

  // ECP already reads true, but setting it again still selects the link anew. The refresh then
  // fails because the parallel stream cannot be opened.
  c.put(id::ECP, yes());
  EXPECT_EQ(c.call(id::RefreshExternalMemory), yes(false));

  EXPECT_EQ(c.call(id::FirmwareUpgrade, {text(pc.write("fw.bin", image))}), yes(true));
  // Saving is a property exchange, and it copies the link kind from the properties into the
  // engine. After the second upgrade this alone brings the engine back from USB to ECP.
  c.ctrl->saveBlock();
  EXPECT_EQ(c.ctrl->engine().LinkKind, kLinkEcp);
  EXPECT_EQ(c.ctrl->engine().m_ignoreVersion, 0);
}

TEST(Members, FixedResultsOfTheMembersKeptForOlderContainers) {
  ControlRig c;
  // These members are called by bare number and return true whatever the player's state. Only 81
  // and 73 are given an argument, a text and a number.
  const std::pair<Dispid, bool> cases[] = {{81, true},  {83, true},  {93, true}, {94, true},
                                           {119, true}, {120, true}, {73, true}};
  for (const auto& [dispid, expected] : cases) {
    std::vector<Variant> args;
    if (dispid == 81) args = {text("serial")};
    if (dispid == 73) args = {i4(0x1234)};
    EXPECT_EQ(c.call(dispid, args), yes(expected)) << dispid;
  }
  for (Dispid changeDir : {117, 118})
    EXPECT_EQ(c.call(changeDir, {text("\\MUSIC"), i2(0)}), yes(false)) << changeDir;
  // Member 73 does more than return true: the number passed to it in the loop ends up as the
  // engine's NotifyWindow.
  EXPECT_EQ(reinterpret_cast<uintptr_t>(c.ctrl->engine().NotifyWindow), 0x1234u);
  EXPECT_EQ(c.commandsSeen(), 0u);
}

TEST(Members, AboutBoxIsShownThroughTheSite) {
  ControlRig c;
  // The member itself returns an empty value. Its text goes to the site, where the test searches
  // for the version line and allows other text around it.
  EXPECT_TRUE(c.call(id::AboutBox).empty());
  ASSERT_EQ(c.site.shown.size(), 1u);
  EXPECT_NE(c.site.shown[0].first.find("KVL MP3 Player Control, Version 1.0"), std::string::npos);
}

TEST(Members, PlayerVersionQueryIsQuietAndRefreshesTheIdentification) {
  ControlRig c;
  c.put(id::USB, yes());
  const auto& profile = c.rig.sim.player.profile();
  EXPECT_EQ(c.call(id::GetPlayerVersion), text(profile.version));
  EXPECT_EQ(c.get(id::PlayerVersion), text(profile.version));
  EXPECT_EQ(c.get(id::PlayerModel), text(profile.model));
  // With the device gone the query fails, and the failure shows as an empty text because the
  // member returns a string, not a boolean.
  c.rig.sim.usb.attached = false;
  EXPECT_EQ(c.call(id::GetPlayerVersion), text(""));
}

}  // namespace
