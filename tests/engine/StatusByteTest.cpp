// The player's status byte: which bits fail a command, and for which memory.

#include <gtest/gtest.h>

#include "SimRig.h"
#include "platform/Messages.h"

using namespace plyrlink;

namespace {

// Passes status bytes straight to CheckMemoryStatus, without connecting, and checks the result and
// the report. In the table 0x80 goes before 0x40 and that before 0x20, for both memories. 0x02
// fails memory 1 alone, and not when 0x10 or 0x04 is set with it.
TEST(StatusByte, FirstApplyingBitDecides) {
  struct Case {
    uint8_t status;
    int memory;
    int result;
    int code;  // 0: nothing reported
    int message;
  } cases[] = {
      {0x00, 1, 1, 0, 0},     {0x00, 2, 1, 0, 0},     {0x80, 2, 0, 57, 1027},
      {0xC0, 1, 0, 57, 1027}, {0x40, 1, 0, 56, 1054}, {0x60, 2, 0, 56, 1054},
      {0x20, 2, 0, 32, 1055}, {0x32, 1, 0, 32, 1055}, {0x12, 1, 1, 0, 0},
      {0x10, 1, 1, 0, 0},     {0x06, 1, 1, 0, 0},     {0x04, 1, 1, 0, 0},
      {0x02, 1, 0, 51, 1059}, {0x02, 2, 1, 0, 0},     {0x12, 2, 1, 0, 0},
      {0x01, 1, 1, 0, 0},     {0x08, 2, 1, 0, 0},     {0xA2, 1, 0, 57, 1027},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message()
                 << "status 0x" << std::hex << int(c.status) << " memory " << c.memory);
    // A fresh rig for each case keeps earlier reports out of the count.
    plyrtest::SimRig rig;
    EXPECT_EQ(rig.engine->CheckMemoryStatus(c.memory, c.status), c.result);
    if (c.code == 0) {
      EXPECT_TRUE(rig.seen.errors.empty());
    } else {
      ASSERT_EQ(rig.seen.errors.size(), 1u);
      EXPECT_EQ(rig.seen.errors[0].first, c.code);
      EXPECT_EQ(rig.seen.errors[0].second, messageText(c.message));
    }
  }
}

}  // namespace
