// Large writes through a PC file handle, which ask the disk to take what was written as they go:
// every byte arrives where it was written, in a file and through a pipe alike.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <numeric>
#include <thread>
#include <vector>

#include "ScratchDir.h"
#include "platform/FileHandle.h"

using namespace plyrlink;
using plyrtest::ScratchDir;
using Bytes = std::vector<uint8_t>;

namespace {

// Several times the amount after which the disk is asked to take the data, in uneven pieces.
constexpr size_t kLarge = (9u << 20) + 12345;
constexpr size_t kPiece = (1u << 20) + 7;

Bytes pattern(size_t length) {
  Bytes bytes(length);
  std::iota(bytes.begin(), bytes.end(), uint8_t{0});
  for (size_t i = 0; i < length; i += 4099) bytes[i] = static_cast<uint8_t>(i >> 12);
  return bytes;
}

TEST(FileHandle, LargeWritesLandWhereTheyWereWritten) {
  ScratchDir dir;
  const Bytes data = pattern(kLarge);
  const std::string path = dir.file("out.bin");
  {
    FileHandle file(::open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0644));
    ASSERT_TRUE(file.isOpen());
    // The first half in order, the second half back to front by offset.
    const size_t half = kLarge / 2;
    for (size_t at = 0; at < half; at += kPiece)
      ASSERT_TRUE(file.writeAll(data.data() + at, std::min(kPiece, half - at)));
    for (size_t end = kLarge; end > half;) {
      const size_t at = end - std::min(kPiece, end - half);
      ASSERT_TRUE(file.writeAllAt(data.data() + at, end - at, static_cast<off_t>(at)));
      end = at;
    }
    EXPECT_TRUE(file.sync());
    EXPECT_TRUE(file.close());
  }
  EXPECT_TRUE(ScratchDir::read(path) == data);
}

TEST(FileHandle, LargeWritesIntoAPipeAllArrive) {
  int ends[2];
  ASSERT_EQ(::pipe2(ends, O_CLOEXEC), 0);
  FileHandle reader(ends[0]);
  FileHandle writer(ends[1]);
  const Bytes data = pattern(kLarge);
  Bytes received;
  std::thread drain([&] {
    Bytes buffer(65536);
    for (ssize_t got; (got = reader.read(buffer.data(), buffer.size())) > 0;)
      received.insert(received.end(), buffer.begin(), buffer.begin() + got);
  });
  bool written = true;
  for (size_t at = 0; at < kLarge && written; at += kPiece)
    written = writer.writeAll(data.data() + at, std::min(kPiece, kLarge - at));
  EXPECT_TRUE(writer.close());
  drain.join();
  EXPECT_TRUE(written);
  EXPECT_TRUE(received == data);
}

}  // namespace
