/*
 * Looks up model names in the traits table and compares what comes back, field by field, with rows
 * of expected values. The first two tests go through traitsOnLink, where the kind of link has a
 * say as well as the name; the last one uses traitsForModel, which takes the name alone and
 * carries the link settings in a nested member. No engine or simulated player takes part and no
 * state passes between rows, so each row stands by itself. A change to a prefix in the model table
 * shows up here as a row name plus the traits that moved.
 */
#include <gtest/gtest.h>

#include "engine/ModelTable.h"
#include "link/LinkState.h"

using namespace plyrlink;

// The link, naming and upload behaviour of each family and of the variants that differ from it
// in one trait; the first matching row applies, so the longer names decide.
TEST(ModelTable, PrefixesDecideEverySetting) {
  // Rows are filled by position, so the order of these members has to match the column heads
  // below; swapping two of the int flags would still compile. A flag is 0 or 1 and becomes a bool
  // in its check. Close names are there to show which prefix won: QX-RA and QX-RAT differ only in
  // mpSm, 1 against 0, so QX-RAT must not fall through to the shorter name.
  struct Row {
    const char* model;
    int unitBlocks, delayedByte, blockAcks, dock, oldAnnouncement, mpSm, changesDir, byPath,
        longNames, pauses, fixedPackets, statusFirst, streamMode, titleImages, setsClock, abortsUsb,
        portSwitch;
    // XYZ-9 and qx-ra share one set of values, 20 and 8000 among them, which is what a name
    // without a row of its own gets. The rows with a stop pause of 200 are the same ones that have
    // abortsUsb set.
    uint32_t zeroProgressLimit, stopPauseMs;
  };
  // clang-format off
  const Row rows[] = {
    // model        unit dly ack dock old mpSm cdir path long pause fix stat strm title clk abort port zpl stop
    {"QX-L75K",     1,   1,  1,  1,   1,  0,   0,   0,   0,   1,    1,  0,   1,   0,    0,  0,    1,   20, 8000},
    {"QX-R",        0,   0,  0,  0,   0,  1,   0,   0,   0,   1,    1,  1,   1,   0,    0,  0,    0,   20, 8000},
    {"QX-RA",       0,   1,  0,  0,   0,  1,   0,   0,   1,   1,    1,  1,   1,   0,    0,  0,    0,   12, 8000},
    {"QX-RAT",      0,   1,  0,  0,   0,  0,   0,   0,   1,   1,    1,  1,   1,   0,    0,  0,    0,   12, 8000},
    {"QX-RBW",      0,   0,  1,  0,   0,  0,   0,   0,   1,   1,    1,  1,   1,   0,    0,  0,    0,   20, 8000},
    {"QX-51",       0,   0,  0,  0,   0,  0,   0,   0,   1,   0,    1,  1,   1,   0,    0,  0,    0,   20, 8000},
    {"QX-270",      0,   0,  1,  0,   0,  0,   0,   0,   0,   0,    0,  1,   1,   0,    0,  0,    0,   20, 8000},
    {"QX-360V",     0,   0,  0,  0,   0,  0,   0,   0,   1,   0,    1,  1,   1,   0,    0,  0,    0,   20, 8000},
    {"QX-48VSM2",   0,   0,  0,  0,   0,  1,   1,   0,   1,   0,    0,  1,   1,   1,    1,  1,    0,   20, 200},
    {"QX-48VSM1",   0,   0,  0,  0,   0,  0,   1,   0,   1,   0,    0,  1,   1,   1,    1,  1,    0,   20, 200},
    {"QX-63INT",    0,   0,  0,  0,   0,  0,   0,   0,   1,   0,    1,  1,   1,   0,    0,  1,    0,   20, 200},
    {"QX-63SM2",    0,   0,  0,  0,   0,  1,   0,   0,   1,   0,    1,  1,   1,   0,    0,  1,    0,   20, 200},
    {"QX-820SM2",   0,   0,  0,  0,   0,  1,   1,   0,   1,   0,    0,  1,   1,   1,    0,  1,    0,   20, 200},
    {"DVOSM2",      0,   0,  1,  0,   0,  1,   1,   0,   1,   0,    0,  1,   1,   0,    0,  1,    0,   20, 200},
    {"DVOINT",      0,   0,  1,  0,   0,  0,   1,   0,   1,   0,    0,  1,   1,   0,    0,  1,    0,   20, 200},
    {"WRT-K450",    0,   0,  0,  0,   0,  0,   0,   0,   1,   1,    1,  0,   1,   0,    0,  0,    0,   20, 8000},
    {"WRT-K450S",   0,   0,  0,  0,   0,  1,   0,   0,   1,   1,    1,  0,   1,   0,    0,  0,    0,   20, 8000},
    {"Ze-PL",       0,   0,  1,  1,   1,  0,   0,   0,   0,   1,    1,  0,   1,   0,    0,  0,    0,   20, 8000},
    {"VEKA",        0,   0,  1,  0,   0,  1,   0,   0,   0,   1,    1,  1,   0,   0,    0,  0,    0,   20, 8000},
    {"T37",         0,   0,  1,  0,   0,  1,   0,   0,   0,   0,    0,  1,   1,   0,    0,  0,    0,   20, 8000},
    {"KLB",         0,   0,  0,  0,   0,  0,   0,   1,   1,   0,    1,  1,   0,   0,    0,  0,    0,   20, 8000},
    {"XYZ-9",       0,   0,  0,  0,   0,  0,   0,   0,   0,   1,    1,  0,   1,   0,    0,  0,    0,   20, 8000},
    {"qx-ra",       0,   0,  0,  0,   0,  0,   0,   0,   0,   1,    1,  0,   1,   0,    0,  0,    0,   20, 8000},
  };
  // clang-format on
  for (const Row& r : rows) {
    // The checks that follow do not stop at a failure, so one run reports each wrong trait of a
    // row, and this trace tells which row it was.
    SCOPED_TRACE(r.model);
    // The ack column holds only for a link other than USB: on USB a family such as VEKA, with 1 in
    // that column, would answer false.
    const ModelTraits t = traitsOnLink(r.model, kLinkEcp);
    EXPECT_EQ(t.downloadsInUnitBlocks, r.unitBlocks != 0);
    EXPECT_EQ(t.needsDelayedByte, r.delayedByte != 0);
    EXPECT_EQ(t.acknowledgesBlocks, r.blockAcks != 0);
    EXPECT_EQ(t.hasDockingStation, r.dock != 0);
    EXPECT_EQ(t.oldUploadAnnouncement, r.oldAnnouncement != 0);
    EXPECT_EQ(t.mpSmNamesAlike, r.mpSm != 0);
    EXPECT_EQ(t.changesDirectory, r.changesDir != 0);
    EXPECT_EQ(t.listsByPath, r.byPath != 0);
    EXPECT_EQ(t.keepsLongNames, r.longNames != 0);
    EXPECT_EQ(t.pausesBetweenSteps, r.pauses != 0);
    EXPECT_EQ(t.usbFixedPackets, r.fixedPackets != 0);
    EXPECT_EQ(t.asksStatusBeforeListing, r.statusFirst != 0);
    EXPECT_EQ(t.usbStreamMode, r.streamMode != 0);
    EXPECT_EQ(t.drawsTitleImages, r.titleImages != 0);
    EXPECT_EQ(t.setsClock, r.setsClock != 0);
    EXPECT_EQ(t.abortsUsbOnStop, r.abortsUsb != 0);
    EXPECT_EQ(t.setsPortModelSwitch, r.portSwitch != 0);
    EXPECT_EQ(t.zeroProgressLimit, r.zeroProgressLimit);
    EXPECT_EQ(t.stopPauseMs, r.stopPauseMs);
  }
}

// Each name is asked twice with nothing changed but the link, so a difference can come only from
// the link. Some names are bare prefixes, like QX-L and DVO, which have to be enough to select the
// family.
TEST(ModelTable, BlockAcknowledgementsOnlyOffUsb) {
  for (const char* model : {"QX-L", "VEKA", "Ze-PL", "QX-RB", "T37", "QX-270", "DVO"}) {
    EXPECT_TRUE(traitsOnLink(model, kLinkEcp).acknowledgesBlocks) << model;
    EXPECT_FALSE(traitsOnLink(model, kLinkUsb).acknowledgesBlocks) << model;
  }
}

// The rows for the empty name, qx-ra and XKLB hold the defaults: flags off, a long-name limit of
// 80 and a pause of 200. The other rows show where a family leaves them, and QX-L75 against
// QX-L75K shows a longer name changing a single trait, omitsStamp.
TEST(ModelTable, FamiliesDecideTheTraits) {
  struct Row {
    const char* model;
    bool slowDirectory, namesAsGiven, sizeBigEndian, dropsBookmark;
    // Space that ParseFileList takes off the free figure a player reports; 524288 for QX-RBW,
    // nothing for the other rows.
    uint32_t reservedBytes;
    int longNameLimit;
    int32_t rootEntryLimit;
    uint32_t timeoutPauseMs;
    bool smallReads, omitsStamp, addsUpload;
    long variableStatusBefore;
  } rows[] = {
      // model       slow  asGiv bigE  bookm reserved lim  ent pause small stamp adds variable
      {"", false, false, false, false, 0, 80, 0, 200, false, false, false, 0},
      {"KLB", false, true, false, false, 0, 80, 0, 200, false, false, false, 0},
      {"QX-RAT", true, false, false, false, 0, 80, 0, 400, false, false, false, 0},
      {"QX-RBW", false, false, false, false, 524288, 70, 0, 200, false, false, false, 0},
      {"QX-L75", false, false, true, false, 0, 80, 0, 200, true, true, true, 0},
      {"QX-L75K", false, false, true, false, 0, 80, 0, 200, true, false, true, 0},
      {"Ze-PL", false, false, true, false, 0, 80, 0, 200, false, false, false, 0},
      {"T37", false, false, false, true, 0, 80, 0, 200, false, false, false, 20000312},
      {"QX-270", false, false, false, true, 0, 80, 0, 200, false, false, false, 0},
      {"QX-51", false, false, false, false, 0, 70, 0, 200, false, false, false, 0},
      {"WRT-K450S", false, false, false, false, 0, 80, 98, 200, false, false, false, 0},
      {"VZ", false, false, false, false, 0, 80, 0, 200, false, false, true, 0},
      // Names are matched from the start and case-sensitively.
      {"qx-ra", false, false, false, false, 0, 80, 0, 200, false, false, false, 0},
      {"XKLB", false, false, false, false, 0, 80, 0, 200, false, false, false, 0},
  };
  for (const Row& r : rows) {
    const ModelTraits t = traitsForModel(r.model);
    SCOPED_TRACE(r.model);
    EXPECT_EQ(t.slowDirectory, r.slowDirectory);
    EXPECT_EQ(t.namesAsGiven, r.namesAsGiven);
    // There is no column for large packets: in these rows they go together with names kept as
    // given, which is KLB alone. A family with one trait but not the other would need its own
    // column.
    EXPECT_EQ(t.link.usbLargePackets, r.namesAsGiven);
    EXPECT_EQ(t.listingSizeBigEndian, r.sizeBigEndian);
    EXPECT_EQ(t.dropsBookmark, r.dropsBookmark);
    EXPECT_EQ(t.reservedBytes, r.reservedBytes);
    EXPECT_EQ(t.longNameLimit, r.longNameLimit);
    EXPECT_EQ(t.rootEntryLimit, r.rootEntryLimit);
    EXPECT_EQ(t.link.timeoutPauseMs, r.timeoutPauseMs);
    EXPECT_EQ(t.link.smallParallelReads, r.smallReads);
    EXPECT_EQ(t.firstFirmwareOmitsStamp, r.omitsStamp);
    EXPECT_EQ(t.addsUploadToListing, r.addsUpload);
    EXPECT_EQ(t.variableStatusBeforeDate, r.variableStatusBefore);
  }
}
