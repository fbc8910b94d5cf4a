#include <gtest/gtest.h>

#include "engine/ModelTable.h"
#include "link/LinkState.h"

using namespace plyrlink;

TEST(ModelTable, PrefixesDecideEverySetting) {
  struct Row {
    const char* model;
    int qxl, blockAck, dock, newInfo, mpSm, changeDir, pathList, longNames, extraPauses;
    bool fixedPackets;
    int statusBefore;
    bool streamMode;
    int title;
    const char* fontTag;
    uint32_t zpl;
    int qx48v;
    uint32_t stopPause;
    int closeHandshake;
    bool delayed, portModel;
  } rows[] = {
      // model         qxl bAck dock new mpSm cDir path long xP  fixed sBL stream title tag zpl 48v
      // stop hs dly pm
      {"QX-L75K", 1,    1, 1,         0,  0, 0,    0, 0,    1,   true,
       0,         true, 0, "QX-L75K", 20, 0, 8000, 0, true, true},
      {"QX-R", 0, 0, 0, 1, 1, 0, 0, 0, 1, true, 1, true, 0, "QX-R", 20, 0, 8000, 0, false, false},
      {"QX-RA", 0, 0, 0, 1, 1, 0, 0, 1, 1, true, 1, true, 0, "QX-RA", 12, 0, 8000, 0, true, false},
      {"QX-RAT", 0,    0, 0,        1,  0, 0,    0, 1,    1,    true,
       1,        true, 0, "QX-RAT", 12, 0, 8000, 0, true, false},
      {"QX-RBW", 0,    1, 0,        1,  0, 0,    0, 1,     1,    true,
       1,        true, 0, "QX-RBW", 20, 0, 8000, 0, false, false},
      {"QX-51", 0, 0, 0, 1, 0, 0, 0, 1, 0, true, 1, true, 0, "QX-51", 20, 0, 8000, 0, false, false},
      {"QX-270", 0,    1, 0,        1,  0, 0,    0, 0,     0,    false,
       1,        true, 0, "QX-270", 20, 0, 8000, 0, false, false},
      {"QX-360V", 0,    0, 0,         1,  0, 0,    0, 1,     0,    true,
       1,         true, 0, "QX-360V", 20, 0, 8000, 0, false, false},
      {"QX-48VSM2",     0,  0, 0,   1, 1,     1,    0, 1, 0, false, 1, true, 1,
       "VOXAFNT000001", 20, 1, 200, 1, false, false},
      {"QX-48VSM1",     0,  0, 0,   1, 0,     1,    0, 1, 0, false, 1, true, 1,
       "VOXAFNT000001", 20, 1, 200, 1, false, false},
      {"QX-63INT", 0,    0, 0,          1,  0, 0,   0, 1,     0,    true,
       1,          true, 0, "QX-63INT", 20, 0, 200, 1, false, false},
      {"QX-63SM2", 0,    0, 0,          1,  1, 0,   0, 1,     0,    true,
       1,          true, 0, "QX-63SM2", 20, 0, 200, 1, false, false},
      {"QX-820SM2",     0,  0, 0,   1, 1,     1,    0, 1, 0, false, 1, true, 1,
       "VOXAFNT000001", 20, 0, 200, 1, false, false},
      {"DVOSM2", 0,    1, 0,        1,  1, 1,   0, 1,     0,    false,
       1,        true, 0, "DVOSM2", 20, 0, 200, 1, false, false},
      {"DVOINT", 0,    1, 0,        1,  0, 1,   0, 1,     0,    false,
       1,        true, 0, "DVOINT", 20, 0, 200, 1, false, false},
      {"WRT-K450", 0,    0, 0,          1,  0, 0,    0, 1,     1,    true,
       0,          true, 0, "WRT-K450", 20, 0, 8000, 0, false, false},
      {"WRT-K450S", 0,    0, 0,           1,  1, 0,    0, 1,     1,    true,
       0,           true, 0, "WRT-K450S", 20, 0, 8000, 0, false, false},
      {"Ze-PL", 0, 1, 1, 0, 0, 0, 0, 0, 1, true, 0, true, 0, "Ze-PL", 20, 0, 8000, 0, false, false},
      {"VEKA", 0, 1, 0, 1, 1, 0, 0, 0, 1, true, 1, false, 0, "VEKA", 20, 0, 8000, 0, false, false},
      {"T37", 0, 1, 0, 1, 1, 0, 0, 0, 0, false, 1, true, 0, "T37", 20, 0, 8000, 0, false, false},
      {"KLB", 0, 0, 0, 1, 0, 0, 1, 1, 0, true, 1, false, 0, "KLB", 20, 0, 8000, 0, false, false},
      {"XYZ-9", 0, 0, 0, 1, 0, 0, 0, 0, 1, true, 0, true, 0, "XYZ-9", 20, 0, 8000, 0, false, false},
      {"qx-ra", 0, 0, 0, 1, 0, 0, 0, 0, 1, true, 0, true, 0, "qx-ra", 20, 0, 8000, 0, false, false},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.model);
    const ModelSettings s = settingsForModel(r.model, kLinkEcp);
    EXPECT_EQ(s.qxlFamily, r.qxl);
    EXPECT_EQ(s.blockAck, r.blockAck);
    EXPECT_EQ(s.dockingStation, r.dock);
    EXPECT_EQ(s.newFileInfo, r.newInfo);
    EXPECT_EQ(s.mpSmEquivalent, r.mpSm);
    EXPECT_EQ(s.changeDirModels, r.changeDir);
    EXPECT_EQ(s.pathListing, r.pathList);
    EXPECT_EQ(s.longNames, r.longNames);
    EXPECT_EQ(s.extraPauses, r.extraPauses);
    EXPECT_EQ(s.usbFixedPackets, r.fixedPackets);
    EXPECT_EQ(s.statusBeforeList, r.statusBefore);
    EXPECT_EQ(s.usbStreamMode, r.streamMode);
    EXPECT_EQ(s.titleImageModels, r.title);
    EXPECT_EQ(s.fontHeaderTag, r.fontTag);
    EXPECT_EQ(s.zeroProgressLimit, r.zpl);
    EXPECT_EQ(s.qx48vModel, r.qx48v);
    EXPECT_EQ(s.stopPause, r.stopPause);
    EXPECT_EQ(s.usbCloseHandshake, r.closeHandshake);
    EXPECT_EQ(s.setsDelayedByte, r.delayed);
    EXPECT_EQ(s.portModelFlag, r.portModel);
  }
}

TEST(ModelTable, BlockAcknowledgementsOnlyOffUsb) {
  for (const char* model : {"QX-L", "VEKA", "Ze-PL", "QX-RB", "T37", "QX-270", "DVO"}) {
    EXPECT_EQ(settingsForModel(model, kLinkEcp).blockAck, 1) << model;
    EXPECT_EQ(settingsForModel(model, kLinkUsb).blockAck, 0) << model;
  }
}

TEST(ModelTable, FamiliesDecideTheTraits) {
  struct Row {
    const char* model;
    bool slowDirectory, namesAsGiven, sizeBigEndian, dropsBookmark;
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
