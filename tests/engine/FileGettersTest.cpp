// Reading the stored listings: date and time fields, and indexes outside the list.

#include <gtest/gtest.h>

#include "SimRig.h"

using namespace plyrlink;

namespace {

class FileGetters : public ::testing::Test {
 protected:
  void SetUp() override {
    FileList& list = rig.engine->fileList(1);
    list.count = 2;
    list.entries[0] = {"SONG.MP3", "My song.mp3", {}, {}, 0x20, 0x4A65, 0x2E21, 4096};
    list.entries[1] = {"MUSIC", "Music", {}, {}, 0x10, 0, 0, 0};
    // Left over from a longer listing: must never be read.
    list.entries[2] = {"OLD.MP3", "Old.mp3", {}, {}, 0x20, 0x1234, 0x1234, 77};
  }
  plyrtest::SimRig rig;
};

TEST_F(FileGetters, DecodeFatDateAndTime) {
  PlayerEngine& e = *rig.engine;
  uint16_t a = 0, b = 0, c = 0;
  ASSERT_EQ(e.base_GetFileDate(1, 0, a, b, c), 1);
  EXPECT_EQ(a, 2003);  // 0x2E21: year 23, month 1, day 1
  EXPECT_EQ(b, 1);
  EXPECT_EQ(c, 1);
  ASSERT_EQ(e.base_GetFileTime(1, 0, a, b, c), 1);
  EXPECT_EQ(a, 9);  // 0x4A65: 09:19:10
  EXPECT_EQ(b, 19);
  EXPECT_EQ(c, 10);
  EXPECT_EQ(e.base_GetLongName(1, 0), "My song.mp3");
  EXPECT_EQ(e.base_GetShortName(1, 1), "MUSIC");
  EXPECT_EQ(e.base_GetFileSize(1, 0), 4096u);
}

TEST_F(FileGetters, IndexOutsideTheListGivesNothing) {
  PlayerEngine& e = *rig.engine;
  for (int index : {2, -1, 100000, e.fileList(1).capacity}) {
    SCOPED_TRACE(index);
    uint16_t a = 7, b = 8, c = 9;
    EXPECT_EQ(e.base_GetFileDate(1, index, a, b, c), 0);
    EXPECT_EQ(e.base_GetFileTime(1, index, a, b, c), 0);
    EXPECT_EQ(a, 7);
    EXPECT_EQ(b, 8);
    EXPECT_EQ(c, 9);
    EXPECT_EQ(e.base_GetLongName(1, index), "");
    EXPECT_EQ(e.base_GetShortName(1, index), "");
    EXPECT_EQ(e.base_GetFileSize(1, index), 0u);
  }
  // The other memory's list is empty.
  uint16_t a = 0, b = 0, c = 0;
  EXPECT_EQ(e.base_GetFileDate(2, 0, a, b, c), 0);
}

}  // namespace
