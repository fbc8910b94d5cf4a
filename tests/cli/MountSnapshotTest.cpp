// The mount's answers while a call holds the player: one thread sends files through the folder
// under the player's turn, as the kernel's calls do, while another reads the published snapshot,
// as ls and stat do during a transfer. Run under ThreadSanitizer by scripts/test-tsan.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "ParsedControlOptions.h"
#include "ScratchDir.h"
#include "mount/PlayerFolder.h"

namespace {

TEST(MountSnapshot, ListingsAnswerWhileFilesAreSentOnAnotherThread) {
  plyrtest::ScratchDir scratch;
  const std::string device = "sim:" + scratch.file("player") + ",clock=virtual";
  ::setenv("PLYRLINK_DEVICE", device.c_str(), 1);
  const plyr::ControlOptions options = plyrtest::parsedControlOptions({"--usb"});
  plyr::ControlSession session(options);
  ASSERT_TRUE(session.ready());
  ASSERT_TRUE(session.open(plyr::MemoryOption{}));
  std::filesystem::create_directory(scratch.path() / "copies");
  std::vector<std::string> log;
  plyr::mount::PlayerFolder folder(session, plyrlink::Memory::Internal, scratch.path() / "copies",
                                   false, [&log](const std::string& line) { log.push_back(line); });
  {
    auto turn = folder.lockPlayer();
    std::vector<plyr::mount::NamedAttributes> root;
    ASSERT_EQ(folder.entries("/", root), 0);
    folder.publish();
  }
  constexpr int kFiles = 12;
  std::atomic<bool> done{false};
  std::thread sender([&] {
    const std::string data(5000, 'x');
    for (int i = 0; i < kFiles; ++i) {
      auto turn = folder.lockPlayer();
      uint64_t handle = 0;
      const std::string path = "/f" + std::to_string(i) + ".mp3";
      if (folder.create(path, handle) != 0) break;
      folder.write(handle, data.data(), data.size(), 0);
      folder.flush(handle);
      folder.release(handle);
      folder.publish();
    }
    done = true;
  });
  size_t seen = 0;
  bool shrank = false;
  for (;;) {
    // Read before the snapshot: once the sender is done, its last publish is in what follows.
    const bool finished = done;
    std::vector<plyr::mount::NamedAttributes> root;
    ASSERT_TRUE(folder.snapshotEntries("/", root));
    shrank = shrank || root.size() < seen;
    seen = std::max(seen, root.size());
    plyr::mount::Attributes a;
    if (folder.snapshotAttributes("/f0.mp3", a)) {
      EXPECT_EQ(a.size, 5000u);
    }
    if (finished) break;
  }
  sender.join();
  ::unsetenv("PLYRLINK_DEVICE");
  EXPECT_FALSE(shrank) << "a listing lost a file that was sent";
  EXPECT_EQ(seen, static_cast<size_t>(kFiles)) << (log.empty() ? "" : log.front());
}

}  // namespace
