// Ctrl-C while plyr runs a command: the first signal is only noted (and the control told to
// stop, from the Interruption's own thread); a second one ends the process at once with status
// 130 and takes the private folders of files being received with it.

#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <thread>

#include "ConsoleNotifications.h"
#include "Interruption.h"
#include "ReceivedFile.h"
#include "ScratchDir.h"
#include "platform/EnvGuard.h"
#include "plyrlink_client.hpp"

using plyrtest::ScratchDir;

namespace {

class InterruptionTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // A control of this build, never one a user registered.
    env_.set("PLYRLINK_REGISTRY", "/nonexistent/plyr-test/registry.ini");
    client_ = std::make_unique<plyrlink::Client>();
  }
  plyrlink::Client& control() { return *client_; }
  plyrlink::test::EnvGuard env_;
  std::unique_ptr<plyrlink::Client> client_;
};

// Waits for the watcher thread to take the signal; a bound on tries, not on time.
bool becomesRequested(const plyr::Interruption& interruption) {
  for (int tries = 0; tries < 100000 && !interruption.requested(); ++tries)
    std::this_thread::yield();
  return interruption.requested();
}

size_t entriesIn(const std::filesystem::path& folder) {
  size_t count = 0;
  for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(folder)) ++count;
  return count;
}

TEST_F(InterruptionTest, FirstSignalIsNotedAndTheProcessGoesOn) {
  for (const int signal : {SIGINT, SIGTERM}) {
    SCOPED_TRACE(signal);
    plyr::Interruption interruption(control());
    EXPECT_FALSE(interruption.requested());
    ASSERT_EQ(::raise(signal), 0);
    EXPECT_TRUE(becomesRequested(interruption));
  }
}

void earlierHandler(int) {}

// The handling the process had comes back afterwards; a signal it was started to ignore (as a
// background job of a shell without job control ignores SIGINT) stays ignored meanwhile.
TEST_F(InterruptionTest, EarlierHandlingIsKeptAndComesBack) {
  for (const auto earlier : {&earlierHandler, SIG_IGN}) {
    struct sigaction set {
    }, before{}, during{}, after{};
    set.sa_handler = earlier;
    ASSERT_EQ(sigaction(SIGINT, &set, &before), 0);
    {
      plyr::Interruption interruption(control());
      sigaction(SIGINT, nullptr, &during);
      if (earlier == SIG_IGN) {
        EXPECT_EQ(during.sa_handler, SIG_IGN);
      } else {
        EXPECT_NE(during.sa_handler, earlier);
      }
    }
    sigaction(SIGINT, nullptr, &after);
    EXPECT_EQ(after.sa_handler, earlier);
    sigaction(SIGINT, &before, nullptr);
  }
}

// The second signal: exit status 130 at once, and no part of a received file left behind.
TEST_F(InterruptionTest, SecondSignalEndsAtOnceAndLeavesNoPartFile) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  ScratchDir dir;
  ScratchDir elsewhere;
  auto interruptTwice = [&] {
    plyr::Interruption interruption(control());
    plyr::ReceivedFile file(dir.path() / "song.mp3");
    plyr::ReceivedFile second(elsewhere.path() / "other.mp3");
    if (!file.open() || !second.open()) std::_Exit(2);
    std::ofstream(file.partPath()) << "half a song";
    ::raise(SIGINT);
    while (!interruption.requested()) std::this_thread::yield();
    ::raise(SIGINT);
    std::_Exit(3);  // not reached: the second signal ends the process
  };
  EXPECT_EXIT(interruptTwice(), ::testing::ExitedWithCode(plyr::kInterruptedExitStatus), "");
  EXPECT_EQ(entriesIn(dir.path()), 0u);
  EXPECT_EQ(entriesIn(elsewhere.path()), 0u);
}

}  // namespace
