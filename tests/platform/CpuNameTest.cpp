/*
 * Checks how cpuName finds the processor name in a file laid out like /proc/cpuinfo. The first
 * "model name" line counts; its value is trimmed and cut to kMaxCpuNameBytes, and a missing file
 * or line gives an empty string. Most cases write their content to a TempFile and pass its path
 * on.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <string>

#include "platform/CpuName.h"

namespace plyrlink {
namespace {

// Owns a file on disk for as long as the object lives, so it must outlive the cpuName call that
// reads it.
class TempFile {
 public:
  explicit TempFile(const std::string& content) {
    char name[] = "/tmp/cpuinfoXXXXXX";
    const int fd = ::mkstemp(name);
    EXPECT_GE(fd, 0);
    ::close(fd);
    path_ = name;
    // The stream is a temporary, closed at the end of this statement, so the content is written
    // out before anyone reads the file.
    std::ofstream(path_, std::ios::binary) << content;
  }
  ~TempFile() { std::remove(path_.c_str()); }
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

TEST(CpuName, FirstProcessorOfFixture) {
  EXPECT_EQ(cpuName(PLYRLINK_TEST_DATA "/cpuinfo"), "Pentium III (Coppermine)");
}

TEST(CpuName, MissingFileOrValueIsEmpty) {
  EXPECT_EQ(cpuName("/nonexistent/cpuinfo"), "");
  TempFile noModel("processor\t: 0\nvendor_id\t: x\n\n");
  EXPECT_EQ(cpuName(noModel.path()), "");
  TempFile empty("");
  EXPECT_EQ(cpuName(empty.path()), "");
}

TEST(CpuName, LineForms) {
  struct Case {
    std::string content;
    std::string expected;
  };
  const Case cases[] = {
      {"model name\t: Pentium", "Pentium"},                 // no final newline
      {"model name:80486DX\n", "80486DX"},                  // no blanks
      {"model name\t:   spaced  out \r\n", "spaced  out"},  // blanks trimmed, inner kept
      {"model\t\t: 8\nmodel name\t: Right\n", "Right"},     // "model" is another key
      {"model name\t:\nmodel name\t: Later\n", ""},         // the first one counts, even empty
      {"cpu model name\t: Wrong\nmodel name\t: Right\n", "Right"},
      {"model name\t: a:b:c\n", "a:b:c"},  // colons in the value stay
  };
  for (const Case& c : cases) {
    TempFile file(c.content);
    EXPECT_EQ(cpuName(file.path()), c.expected) << c.content;
  }
}

TEST(CpuName, LongValueIsCut) {
  TempFile file("model name\t: " + std::string(1000, 'x') + "\n");
  EXPECT_EQ(cpuName(file.path()), std::string(kMaxCpuNameBytes, 'x'));
  // A line of 100000 bytes ahead of the key must not hide the line after it.
  TempFile hugeLine(std::string(100000, 'y') + "\nmodel name\t: After\n");
  EXPECT_EQ(cpuName(hugeLine.path()), "After");
}

TEST(CpuName, ThisMachineHasAName) {
  std::ifstream in("/proc/cpuinfo");
  std::string line;
  bool listed = false;
  while (std::getline(in, line)) {
    // rfind with position 0 matches only at the start of the line.
    listed = listed || line.rfind("model name", 0) == 0;
  }
  // Kernels on some architectures list no such line, and then there is nothing to compare with.
  if (!listed) {
    GTEST_SKIP() << "this kernel lists no model name";
  }
  const std::string name = cpuName();
  EXPECT_FALSE(name.empty());
  EXPECT_LE(name.size(), kMaxCpuNameBytes);
}

}  // namespace
}  // namespace plyrlink
