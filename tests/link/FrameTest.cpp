/*
 * Checks the bytes that go over the link and the verdicts on what comes back. Frames are built
 * piece by piece and compared with complete byte sequences; acknowledgements and error codes are
 * checked against small tables of accepted and refused values.
 */
#include <gtest/gtest.h>

#include "link/ErrorCodes.h"
#include "link/Frame.h"

using namespace plyrlink;

TEST(Frame, LengthCountsFromColonThroughEnd) {
  struct Case {
    Frame frame;
    std::vector<uint8_t> expected;
  } cases[] = {
      {Frame{'Y'}, {'#', 0x00, 0x03, ':', 'Y', '.'}},
      {Frame{0x90, 0x16, memoryByte(1)}.add("A"),
       {'#', 0x00, 0x06, ':', 0x90, 0x16, 'S', 'A', '.'}},
      {Frame{0x90, 0x16, memoryByte(2)}.add(""), {'#', 0x00, 0x05, ':', 0x90, 0x16, 'M', '.'}},
      {Frame{'L'}.add(0x04), {'#', 0x00, 0x04, ':', 'L', 0x04, '.'}},
      {Frame{'x'}.addBe32(0x01020304), {'#', 0x00, 0x07, ':', 'x', 1, 2, 3, 4, '.'}},
  };
  for (auto& c : cases) EXPECT_EQ(c.frame.bytes(), c.expected);
}

TEST(Frame, LongTextSetsBothLengthBytes) {
  Frame f{'g'};
  f.add(std::string(300, 'a'));
  const auto& b = f.bytes();
  // The 6 extra bytes are '#', two length bytes, ':', 'g' and '.'.
  ASSERT_EQ(b.size(), 300u + 6);
  EXPECT_EQ(b[1], 0x01);
  EXPECT_EQ(b[2], 0x2F);  // 303 = ':' + 'g' + 300 + '.'
}

TEST(StandardAck, HeaderAndStatusDecide) {
  struct Case {
    std::vector<uint8_t> reply;
    bool accepted;
  } cases[] = {
      {{'#', 0, 4, ':', 'x', 0, '.'}, true},
      {{'#', 9, 9, ':', 9, 0, 9}, true},  // bytes 1, 2, 4 and 6 are not examined
      {{'#', 0, 4, ':', 'x', 1, '.'}, false},
      {{'?', 0, 4, ':', 'x', 0, '.'}, false},
      {{'#', 0, 4, ';', 'x', 0, '.'}, false},
      {{'#', 0, 4, ':', 'x', 0}, false},  // short
  };
  for (const auto& c : cases) EXPECT_EQ(isStandardAck(c.reply.data(), c.reply.size()), c.accepted);
}

TEST(ErrorCodes, TableHoldsThePairsAndNoRetryCodes) {
  EXPECT_TRUE(isKnownErrorPair(83, 1126));
  EXPECT_TRUE(isKnownErrorPair(35, 1190));
  EXPECT_TRUE(isKnownErrorPair(131, 1038));
  EXPECT_FALSE(isKnownErrorPair(83, 1127));
  // A code can belong to a known pair and still allow a retry, as 35 and 83 show.
  for (int code : {28, 29, 30, 31, 103}) EXPECT_TRUE(isNoRetryCode(code)) << code;
  for (int code : {9, 35, 83, 101}) EXPECT_FALSE(isNoRetryCode(code)) << code;
}
