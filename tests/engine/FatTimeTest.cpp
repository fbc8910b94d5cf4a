// FAT date and time words of PC file times, read as local time.

#include <gtest/gtest.h>

#include <ctime>
#include <optional>

#include "LocalTime.h"
#include "engine/FatTime.h"
#include "platform/EnvGuard.h"

using namespace plyrlink;
using plyrtest::localTime;

namespace {

// Runs with a fixed zone so that the local reading is visible in the words.
class FatTimeInZone : public ::testing::Test {
 protected:
  void SetUp() override {
    env_.emplace();
    env_->set("TZ", "UTC-9");  // nine hours east of UTC, no summer time
    tzset();
  }
  // The zone goes back before the next test reads local times.
  void TearDown() override {
    env_.reset();
    tzset();
  }
  std::optional<test::EnvGuard> env_;
};

TEST_F(FatTimeInZone, WordsOfALocalTime) {
  const FatDateTime fat = fatFromFileTime(localTime(2003, 5, 17, 13, 45, 30));
  EXPECT_EQ(fat.date, 0x2EB1);
  EXPECT_EQ(fat.time, 0x6DAF);
  // The same instant in UTC is 04:45:30: the words carry the local hour.
  const std::time_t utc = 1053146730;  // 2003-05-17 04:45:30 UTC
  EXPECT_EQ(fatFromFileTime(utc).time, 0x6DAF);
}

TEST_F(FatTimeInZone, RoundTripAndLimits) {
  struct Case {
    std::time_t in;
    uint16_t date, time;
  };
  const Case cases[] = {
      {localTime(2003, 5, 17, 13, 45, 31), 0x2EB1, 0x6DAF},  // odd seconds round down
      {localTime(1970, 1, 2, 0, 0, 0), 0x0021, 0x0000},      // before 1980
      {localTime(2107, 12, 31, 23, 59, 58), 0xFF9F, 0xBF7D},
  };
  for (const Case& c : cases) {
    const FatDateTime fat = fatFromFileTime(c.in);
    EXPECT_EQ(fat.date, c.date);
    EXPECT_EQ(fat.time, c.time);
  }
  const std::time_t t = localTime(2003, 5, 17, 13, 45, 30);
  EXPECT_EQ(fileTimeFromFat(fatFromFileTime(t)), t);
  // A day 0 and month 13 are brought into range rather than refused.
  EXPECT_EQ(fileTimeFromFat({static_cast<uint16_t>(23 << 9 | 13 << 5 | 0), 0}),
            localTime(2003, 12, 1, 0, 0, 0));
}

}  // namespace
