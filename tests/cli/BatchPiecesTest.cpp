// The pieces plyr's commands on many files are built from: wildcards of player names, the
// block-wise comparison of --verify, the names the player cannot store, and the summary line.

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "BatchSummary.h"
#include "FileComparison.h"
#include "PlayerNameCheck.h"
#include "files/PlayerPath.h"
#include "PlayerPattern.h"
#include "platform/EnvGuard.h"

namespace {

// Checks the helpers behind plyr's batch commands by calling them directly, with no player
// involved. Patterns and paths are compared with expected strings, while file comparison works on
// generated files in a folder that the fixture makes before each test and removes after it. The
// name check depends on a code page taken from the environment, so its test sets one first.
// BatchSummary gathers counts until finish prints them and turns them into an exit status.
struct PatternCase {
  const char* pattern;
  const char* name;
  bool matches;
};

TEST(PlayerPattern, MatchesAsTheListingIsSearched) {
  const PatternCase cases[] = {
      {"*.mp3", "Song.MP3", true},
      {"*.mp3", "Song.mp3.wma", false},
      {"c*.MP3", "Café del Mar.mp3", true},
      {"C?FÉ*", "café del mar.mp3", true},
      {"*é*", "RÉSUMÉ.MP3", true},
      {"?", "ü", true},
      {"??", "ü", false},
      {"a*b*c", "aXbYbZc", true},
      {"a*b*c", "aXbYc d", false},
      {"*", "", true},
      {"Ö*", "öl.mp3", true},
      {"*.SC4", "VOICE1.SC4", true},
      {"[ab].mp3", "a.mp3", false},
  };
  for (const PatternCase& c : cases)
    EXPECT_EQ(plyr::matchesPattern(c.pattern, c.name), c.matches)
        << c.pattern << " against " << c.name;
  EXPECT_TRUE(plyr::hasWildcard("/MUSIC/*.mp3"));
  EXPECT_FALSE(plyr::hasWildcard("/MUSIC/Song.mp3"));
}

TEST(PlayerPath, ParsesEitherSeparatorAndPrintsEachForm) {
  // Both separators split the text; "." is dropped, ".." takes back live, and the trailing slash
  // adds nothing, which leaves MUSIC and A.MP3.
  const plyr::PlayerPath path = plyr::PlayerPath::parse("MUSIC/./live\\..\\A.MP3/");
  EXPECT_EQ(path.text(), "\\MUSIC\\A.MP3");
  EXPECT_EQ(path.mountText(), "/MUSIC/A.MP3");
  EXPECT_EQ(path.transferText(), "\\MUSIC\\A.MP3");
  EXPECT_EQ(path.parent().child("B").text(), "\\MUSIC\\B");
  // A file in the root loses its leading backslash in the transfer form, while one in a folder
  // keeps it.
  EXPECT_EQ(plyr::PlayerPath::parse("/A.MP3").transferText(), "A.MP3");
  // Going up from the root stays at the root.
  EXPECT_EQ(plyr::PlayerPath::parse("/../..").text(), "\\");
  EXPECT_TRUE(plyr::PlayerPath::parse("").isRoot());
  EXPECT_EQ(plyr::extensionOf("a.b.mp3"), "MP3");
  EXPECT_EQ(plyr::extensionOf(".hidden"), "");
}

class FileComparisonTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Process id and test name keep tests that run at the same time out of each other's folders.
    folder_ = std::filesystem::temp_directory_path() /
              ("plyr-compare-" + std::to_string(::getpid()) + "-" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::create_directories(folder_);
  }
  void TearDown() override { std::filesystem::remove_all(folder_); }

  // A file of size bytes whose byte i is (i * 7 + seed) modulo 251.
  std::filesystem::path write(const std::string& name, size_t size, int seed, size_t skip = 0) {
    const auto path = folder_ / name;
    std::ofstream out(path, std::ios::binary);
    // The skip bytes are written in front and are not part of size. The pattern then starts at i =
    // 0 again, so the content equals that of a file written without them.
    for (size_t i = 0; i < skip; ++i) out.put('H');
    for (size_t i = 0; i < size; ++i) out.put(static_cast<char>((i * 7 + seed) % 251));
    return path;
  }

  std::filesystem::path folder_;
};

TEST_F(FileComparisonTest, ComparesEveryBlockAndTheLength) {
  // Past one block of the comparison, so a difference in a later block must be found.
  const size_t size = 3 * 256 * 1024 + 17;
  const auto a = write("a", size, 1);
  EXPECT_TRUE(plyr::sameBytes(a, 0, write("same", size, 1)));
  EXPECT_FALSE(plyr::sameBytes(a, 0, write("shorter", size - 1, 1)));
  auto late = write("late", size, 1);
  {
    // Opening for both reading and writing keeps the content; writing alone would empty the file.
    // The enclosing block closes the stream, so the change is on disk before the comparison.
    std::fstream f(late, std::ios::binary | std::ios::in | std::ios::out);
    f.seekp(static_cast<std::streamoff>(size - 2));
    // Pattern bytes run from 0 to 250, so 0xFF is sure to differ. At size - 2 it falls in the
    // last, partial block.
    f.put('\xFF');
  }
  EXPECT_FALSE(plyr::sameBytes(a, 0, late));
  EXPECT_FALSE(plyr::sameBytes(a, 0, folder_ / "missing"));
}

TEST_F(FileComparisonTest, SkipsTheHeaderThePlayerDoesNotKeep) {
  const auto withHeader = write("voice.wav", 1000, 3, 48);
  const auto kept = write("voice.sc4", 1000, 3);
  EXPECT_TRUE(plyr::sameBytes(withHeader, 48, kept));
  EXPECT_FALSE(plyr::sameBytes(withHeader, 0, kept));
  // Skipping 47 of the 48 header bytes leaves one H and 1001 bytes against 1000.
  EXPECT_FALSE(plyr::sameBytes(withHeader, 47, kept));
}

TEST(PlayerNameCheck, NamesTheCharacterAndTheCodePage) {
  plyrlink::test::EnvGuard environment;
  environment.set("PLYRLINK_CODEPAGE", "CP1252");
  EXPECT_EQ(plyr::playerNameProblem("Café del Mar.mp3"), "");
  const std::string problem = plyr::playerNameProblem("Ŝtono.mp3");
  EXPECT_NE(problem.find("'Ŝ'"), std::string::npos) << problem;
  EXPECT_NE(problem.find("CP1252"), std::string::npos) << problem;
  // The question mark exists in CP1252 and is still reported, so fitting the code page is not
  // enough.
  EXPECT_NE(plyr::playerNameProblem("a?b.mp3").find("'?'"), std::string::npos);
}

TEST(BatchSummary, CountsAndTheExitStatus) {
  plyr::BatchSummary summary("sent");
  for (int i = 0; i < 12; ++i) summary.succeeded();
  summary.skipped();
  EXPECT_EQ(summary.text(), "12 sent, 1 skipped (exists), 0 failed");
  testing::internal::CaptureStderr();
  // Skipped files don't count as failures, so the status is 0. Calling finish again after a
  // failure prints the new totals and returns 1.
  EXPECT_EQ(summary.finish(), 0);
  summary.failed();
  EXPECT_EQ(summary.finish(), 1);
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "12 sent, 1 skipped (exists), 0 failed\n12 sent, 1 skipped (exists), 1 failed\n");
}

}  // namespace
