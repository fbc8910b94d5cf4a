// Settings files (the registry, the transfer log) that are not regular files are refused at once
// with a message: a FIFO is never waited on, a device never read without end.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <string>

#include "ChildProcess.h"
#include "ScratchDir.h"
#include "link/LinkTrace.h"
#include "platform/Clock.h"
#include "platform/SettingsFile.h"

using namespace plyrlink;
using namespace plyrtest;

namespace {

// The scratch folder is declared first because the initialisers of both paths call into it, and
// members are built in declaration order. The constructor body runs last, when the FIFO's path is
// ready. The regular file is only named here; a test creates it by writing to it.
struct Folder {
  Folder() { EXPECT_EQ(::mkfifo(fifo.c_str(), 0600), 0); }
  ScratchDir dir;
  std::string fifo = dir.file("settings.fifo");
  std::string regular = dir.file("settings.ini");
};

TEST(SettingsFile, ReadsARegularFileUpToItsLimit) {
  Folder f;
  std::ofstream(f.regular) << "[Section]\nKey=Value\n";
  const SettingsFileText text = readSettingsFile(f.regular, 1024, "test file");
  EXPECT_EQ(text.status, SettingsFileStatus::Opened);
  EXPECT_EQ(text.text, "[Section]\nKey=Value\n");
  EXPECT_EQ(readSettingsFile(f.dir.file("none"), 1024, "test file").status,
            SettingsFileStatus::Missing);
  testing::internal::CaptureStderr();
  // The file holds 20 bytes, so a limit of 10 is exceeded. It is refused whole, with empty text,
  // rather than cut to its first 10 bytes.
  const SettingsFileText tooLarge = readSettingsFile(f.regular, 10, "test file");
  EXPECT_EQ(tooLarge.status, SettingsFileStatus::Refused);
  EXPECT_TRUE(tooLarge.text.empty());
  EXPECT_NE(testing::internal::GetCapturedStderr().find("test file " + f.regular),
            std::string::npos);
}

TEST(SettingsFile, FifoDeviceAndFolderAreRefusedAtOnce) {
  Folder f;
  for (const std::string& path : {f.fifo, std::string("/dev/zero"), f.dir.path().string()}) {
    SCOPED_TRACE(path);
    const int code = exitCodeWithin(3, [&] {
      const auto text = readSettingsFile(path, 1 << 20, "test file");
      return text.status == SettingsFileStatus::Refused ? 0 : 1;
    });
    EXPECT_EQ(code, 0);
    // The call below runs in the test's own process, where a read that waited on the FIFO or never
    // finished /dev/zero would hang the suite. So it is made only after the time-limited attempt
    // has returned 0, and serves to check the message.
    if (code != 0) continue;
    testing::internal::CaptureStderr();
    EXPECT_EQ(readSettingsFile(path, 1 << 20, "test file").status, SettingsFileStatus::Refused);
    EXPECT_NE(testing::internal::GetCapturedStderr().find(path), std::string::npos);
  }
}

TEST(LinkTrace, OnlyARegularFileIsWritten) {
  Folder f;
  VirtualClock clock;
  {
    LinkTrace trace(f.regular, clock);
    ASSERT_TRUE(trace.isOpen());
    const uint8_t bytes[] = {0x23, 0x01};
    trace.bytes('>', bytes, sizeof bytes);
  }
  std::ifstream in(f.regular);
  std::string line;
  ASSERT_TRUE(std::getline(in, line));
  // The two bytes appear as direction, count and hex digits: '>', 2, then 0x23 0x01 as 2301. The
  // trace went out of scope before the file was read.
  EXPECT_NE(line.find(" > 2 2301"), std::string::npos) << line;

  for (const std::string& path : {f.fifo, std::string("/dev/zero")}) {
    SCOPED_TRACE(path);
    const int code = exitCodeWithin(3, [&] {
      VirtualClock childClock;
      LinkTrace trace(path, childClock);
      return trace.isOpen() ? 1 : 0;
    });
    EXPECT_EQ(code, 0);
    if (code != 0) continue;
    testing::internal::CaptureStderr();
    EXPECT_FALSE(LinkTrace(path, clock).isOpen());
    EXPECT_NE(testing::internal::GetCapturedStderr().find(path), std::string::npos);
  }
}

}  // namespace
