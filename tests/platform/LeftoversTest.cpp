// Folders named for the process that made them: the next process removes those whose maker is
// gone, and nothing else.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <span>
#include <string>
#include <tuple>

#include "ScratchDir.h"
#include "platform/Leftovers.h"

using plyrtest::ScratchDir;
namespace fs = std::filesystem;

namespace {

// A process that has ended and been reaped.
pid_t deadPid() {
  const pid_t child = ::fork();
  // _exit ends the child without running the exit handlers or flushing the buffers it inherited
  // from the test process.
  if (child == 0) _exit(0);
  ::waitpid(child, nullptr, 0);
  // The wait above matters: an ended child that is not reaped still holds its pid and would pass
  // for a live maker.
  return child;
}

struct Case {
  const char* what;
  std::string name;
  bool removed;
};

}  // namespace

TEST(Leftovers, OnlyPrivateFoldersOfGoneProcessesGo) {
  const std::string dead = std::to_string(deadPid());
  const std::string live = std::to_string(::getpid());
  // Signal 0 sends nothing and only asks whether the pid exists, so the test stops if the number
  // is in use again.
  ASSERT_NE(::kill(std::stoi(dead), 0), 0);
  // A name must be the lead, a pid in digits, a dash and six characters. Each row that stays
  // breaks one of these rules or has a live maker.
  const Case atStart[] = {
      {"gone maker", "plyr-mount-" + dead + "-aB3dE9", true},
      {"live maker", "plyr-mount-" + live + "-aB3dE9", false},
      {"five unique characters", "plyr-mount-" + dead + "-aB3dE", false},
      {"no pid", "plyr-mount--aB3dE9", false},
      {"pid with a letter", "plyr-mount-" + dead + "x-aB3dE9", false},
      {"lead not at the start", "x-plyr-mount-" + dead + "-aB3dE9", false},
  };
  // Here the lead follows the song's name, and its last occurrence counts: in
  // ".a.part-b.mp3.part-" the first one is followed by no pid.
  const Case atLast[] = {
      {"part folder of a gone maker", ".Song.mp3.part-" + dead + "-aB3dE9", true},
      {"lead twice in the name", ".a.part-b.mp3.part-" + dead + "-aB3dE9", true},
      {"part folder of a live maker", ".Song.mp3.part-" + live + "-aB3dE9", false},
  };
  // Pairs each table with its lead and with the flag that tells whether the lead must open the
  // name.
  for (const auto& [cases, lead, start] :
       {std::tuple{std::span<const Case>(atStart), "plyr-mount-", true},
        std::tuple{std::span<const Case>(atLast), ".part-", false}}) {
    ScratchDir scratch;
    for (const Case& c : cases) {
      ASSERT_TRUE(fs::create_directory(scratch.path() / c.name)) << c.what;
      // A file inside means removal must cope with folders that are not empty. The mode set next
      // makes the folder private, without which it would be kept.
      std::ofstream(scratch.path() / c.name / "kept.mp3") << "x";
      ::chmod((scratch.path() / c.name).c_str(), 0700);
    }
    plyrlink::removeLeftovers(scratch.path(), lead, start);
    for (const Case& c : cases)
      EXPECT_EQ(!fs::exists(scratch.path() / c.name), c.removed) << c.what;
  }
}

TEST(Leftovers, NeitherLinksNorFilesNorFoldersOpenToOthers) {
  ScratchDir scratch;
  // All three names have the right form and a dead maker, so only their type or mode can save
  // them.
  const std::string lead = "plyr-mount-" + std::to_string(deadPid()) + "-";
  const fs::path open = scratch.path() / (lead + "oPeN00");
  const fs::path file = scratch.path() / (lead + "fIlE00");
  const fs::path link = scratch.path() / (lead + "lInK00");
  const fs::path elsewhere = scratch.path() / "elsewhere";
  ASSERT_TRUE(fs::create_directory(open));
  ::chmod(open.c_str(), 0755);
  std::ofstream(file) << "x";
  ::chmod(file.c_str(), 0600);
  // The link's target is private too, so its mode would not protect it if the link were followed.
  ASSERT_TRUE(fs::create_directory(elsewhere));
  ::chmod(elsewhere.c_str(), 0700);
  std::ofstream(elsewhere / "kept.mp3") << "x";
  fs::create_directory_symlink(elsewhere, link);
  plyrlink::removeLeftovers(scratch.path(), "plyr-mount-", true);
  EXPECT_TRUE(fs::is_directory(open));
  EXPECT_TRUE(fs::is_regular_file(file));
  EXPECT_TRUE(fs::is_symlink(link));
  // Still there only if removal did not reach through the link.
  EXPECT_TRUE(fs::exists(elsewhere / "kept.mp3"));
}
