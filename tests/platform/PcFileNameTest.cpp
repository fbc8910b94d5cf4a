// Player names turned into PC file names: whatever the player sends, the file stays in its folder.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "platform/PcFileName.h"

using namespace plyrlink;

namespace {

TEST(PcFileName, MakesOnePlainEntry) {
  const std::pair<std::string, std::string> cases[] = {
      {"SONG.MP3", "SONG.MP3"},
      {"\\MUSIC\\SONG.MP3", "SONG.MP3"},
      {"..", "__"},
      {".", "_"},
      {"", "_"},
      {"\\MUSIC\\", "_"},
      {"\\..", "__"},
      {"../../etc/passwd", ".._.._etc_passwd"},
      {"/etc/passwd", "_etc_passwd"},
      {std::string("a\0b", 3), "a_b"},
      {"tab\there\nnl\x7F", "tab_here_nl_"},
      {"...", "..."},  // an ordinary name on Linux
      {"\xB0\xA1.MP3", "\xB0\xA1.MP3"},
  };
  for (const auto& [player, expected] : cases) EXPECT_EQ(pcFileName(player), expected) << player;
  EXPECT_EQ(pcFileName(std::string(400, 'x')).size(), kMaxPcFileNameBytes);
}

// Every name made of the bytes that matter for paths stays directly inside the folder.
TEST(PcFileName, NoNameLeavesTheFolder) {
  const std::filesystem::path folder = "/srv/received";
  const char alphabet[] = {'.', '/', '\\', '\0', 'a', '\n', ' '};
  std::string name;
  int checked = 0;
  // All names of up to four bytes over the alphabet.
  for (int length = 0; length <= 4; ++length) {
    int combinations = 1;
    for (int i = 0; i < length; ++i) combinations *= 7;
    for (int n = 0; n < combinations; ++n) {
      name.clear();
      for (int i = 0, v = n; i < length; ++i, v /= 7) name += alphabet[v % 7];
      const std::filesystem::path path = pcPathInFolder(folder, name);
      const std::string leaf = path.filename().string();
      ASSERT_EQ(path.parent_path(), folder) << checked;
      ASSERT_FALSE(leaf.empty() || leaf == "." || leaf == "..");
      ASSERT_EQ(leaf.find_first_of(std::string("/\\\n\0", 4)), std::string::npos);
      ASSERT_EQ(path.lexically_normal().parent_path(), folder);
      ++checked;
    }
  }
  EXPECT_EQ(checked, 1 + 7 + 49 + 343 + 2401);
}

}  // namespace
