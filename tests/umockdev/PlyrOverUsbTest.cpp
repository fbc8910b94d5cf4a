// The unmodified plyr program, in a process of its own, against the simulated player on a
// umockdev USB bus served by this process: info, put, ls and get with both pipe assignments.

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "ScratchDir.h"
#include "platform/EnvGuard.h"
#include "umockdev/UsbRig.h"

namespace {

struct PlyrRun {
  // Stays -1 when popen fails or the shell ends by a signal, so the status checks against 0 fail
  // in both cases.
  int status = -1;
  std::string output;  // stdout and stderr
};

PlyrRun plyr(const std::string& arguments) {
  PlyrRun run;
  // A shell parses the line, so callers must quote arguments that contain spaces. popen captures
  // stdout alone; the redirection adds stderr to the text the assertions print.
  const std::string command = std::string(PLYR_PROGRAM) + " --usb " + arguments + " 2>&1";
  FILE* pipe = ::popen(command.c_str(), "r");
  if (pipe == nullptr) return run;
  std::array<char, 512> chunk;
  while (std::fgets(chunk.data(), chunk.size(), pipe) != nullptr) run.output += chunk.data();
  // pclose waits for the child and returns a wait status, not an exit code, hence the decoding
  // below.
  const int status = ::pclose(pipe);
  run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return run;
}

class PlyrOverUsb : public ::testing::TestWithParam<uint16_t> {};

TEST_P(PlyrOverUsb, InfoPutListGet) {
  plyrlink::test::EnvGuard env;
  env.set("PLYRLINK_DEVICE", nullptr);  // the real backends
  env.set("PLYRLINK_USB_IDS", nullptr);
  // The host keeps references to the objects declared before it, so it must be declared last and
  // destroyed first.
  plyrtest::Testbed bed;
  plyrsim::Player player(plyrtest::profileWithIds("QX-48V", plyrsim::kSimVendorId, GetParam()),
                         plyrtest::realTime());
  plyrsim::UsbPlayerDevice usb(player);
  plyrtest::UsbPlayerHost host(bed, player, usb, plyrsim::kSimVendorId, GetParam());
  ASSERT_TRUE(host.ready());

  const PlyrRun info = plyr("info");
  ASSERT_EQ(info.status, 0) << info.output;
  EXPECT_NE(info.output.find("Player model     QX-48V"), std::string::npos) << info.output;

  plyrtest::ScratchDir dir;
  std::vector<uint8_t> data(70000);
  // The i / 97 term breaks the 256-byte period of i * 31: byte 0 is 0, byte 256 is 7936 + 2, which
  // truncates to 2. A block that is repeated or misplaced therefore shows up in the comparison.
  for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<uint8_t>(i * 31 + i / 97);
  const std::string song = dir.write("my song.mp3", data);
  const PlyrRun put = plyr("put '" + song + "'");
  ASSERT_EQ(put.status, 0) << put.output;

  const PlyrRun ls = plyr("ls");
  ASSERT_EQ(ls.status, 0) << ls.output;
  EXPECT_NE(ls.output.find("70000"), std::string::npos) << ls.output;
  EXPECT_NE(ls.output.find("MY_SONG.MP3"), std::string::npos) << ls.output;

  // The download goes to a different name, so the comparison cannot read the uploaded source by
  // mistake.
  const std::string back = dir.file("back.mp3");
  const PlyrRun get = plyr("get 'my song.mp3' '" + back + "'");
  ASSERT_EQ(get.status, 0) << get.output;
  EXPECT_TRUE(plyrtest::ScratchDir::read(back) == data);
}

INSTANTIATE_TEST_SUITE_P(PipeAssignments, PlyrOverUsb,
                         ::testing::Values(plyrsim::kProductPipeInFirst,
                                           plyrsim::kProductPipeOutFirst),
                         [](const auto& info) {
                           // The test name ends in the pipe order instead of a parameter index.
                           return info.param == plyrsim::kProductPipeInFirst ? "InFirst"
                                                                             : "OutFirst";
                         });

}  // namespace
