// Files plyr receives: written into a private folder next to the target and moved out only when
// complete, with everything after the folder is made done through descriptors, so a folder or
// file swapped for a link by someone else who can write the target's folder is not followed.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "ReceivedConversion.h"
#include "ReceivedFile.h"
#include "ScratchDir.h"

using plyrtest::ScratchDir;
using Bytes = std::vector<uint8_t>;

namespace {

constexpr std::time_t kPlayerTime = 1052480730;  // 2003-05-09

// Writes a file as the control would, by its path.
void writeFile(const std::string& path, const Bytes& bytes) {
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()),
             static_cast<std::streamsize>(bytes.size()));
}

std::vector<std::string> namesIn(const std::filesystem::path& folder) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder))
    names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

std::time_t modifiedTime(const std::string& path) {
  struct stat st {};
  EXPECT_EQ(::lstat(path.c_str(), &st), 0) << path;
  return st.st_mtime;
}

// The private folder's path by its name in the target's folder.
std::filesystem::path privateFolder(const ScratchDir& dir) {
  for (const auto& entry : std::filesystem::directory_iterator(dir.path())) {
    if (entry.path().filename().string().find(".part-") != std::string::npos) return entry.path();
  }
  return {};
}

TEST(ReceivedFile, ReplacesTheTargetOnlyWhenCommitted) {
  for (const bool commit : {true, false}) {
    SCOPED_TRACE(commit);
    ScratchDir dir;
    const Bytes old = {'o', 'l', 'd'};
    const Bytes fresh(3000, 0x61);
    const std::string target = dir.write("keep.mp3", old);
    {
      plyr::ReceivedFile file(target);
      ASSERT_TRUE(file.open());
      const std::filesystem::path folder = privateFolder(dir);
      ASSERT_FALSE(folder.empty());
      EXPECT_TRUE(folder.filename().string().starts_with(".keep.mp3.part-"));
      EXPECT_EQ(std::filesystem::status(folder).permissions() & std::filesystem::perms::all,
                std::filesystem::perms::owner_all);
      writeFile(file.partPath(), fresh);
      EXPECT_TRUE(ScratchDir::read(target) == old);
      if (commit) {
        EXPECT_TRUE(file.commit(kPlayerTime));
      }
    }
    EXPECT_TRUE(ScratchDir::read(target) == (commit ? fresh : old));
    if (commit) {
      EXPECT_EQ(modifiedTime(target), kPlayerTime);
    }
    EXPECT_EQ(namesIn(dir.path()), std::vector<std::string>{"keep.mp3"});
  }
}

TEST(ReceivedFile, LongestTargetNameFits) {
  ScratchDir dir;
  const std::string name(255, 'n');
  plyr::ReceivedFile file(dir.path() / name);
  ASSERT_TRUE(file.open());
  writeFile(file.partPath(), {1});
  ASSERT_TRUE(file.commit(0));
  EXPECT_TRUE(ScratchDir::read(dir.file(name)) == Bytes{1});
}

// The private folder is renamed and a link to another folder put under its name: the file is
// still written into, and moved out of, the private folder; the other folder gets nothing.
TEST(ReceivedFile, FolderSwappedForALinkIsNotFollowed) {
  ScratchDir dir;
  ScratchDir elsewhere;
  const std::string target = dir.file("song.mp3");
  plyr::ReceivedFile file(target);
  ASSERT_TRUE(file.open());
  const std::filesystem::path folder = privateFolder(dir);
  std::filesystem::rename(folder, dir.path() / "moved");
  std::filesystem::create_directory_symlink(elsewhere.path(), folder);

  writeFile(file.partPath(), {4, 5, 6});
  ASSERT_TRUE(file.commit(kPlayerTime));
  EXPECT_TRUE(ScratchDir::read(target) == (Bytes{4, 5, 6}));
  EXPECT_EQ(modifiedTime(target), kPlayerTime);
  EXPECT_TRUE(namesIn(elsewhere.path()).empty());
  EXPECT_TRUE(namesIn(dir.path() / "moved").empty());
}

// The received file is swapped for a link to another file: the commit refuses, and neither the
// time nor the name of the other file changes.
TEST(ReceivedFile, FileSwappedForALinkIsNotFollowed) {
  ScratchDir dir;
  ScratchDir elsewhere;
  const std::string victim = elsewhere.write("victim", {'v'});
  const std::time_t victimTime = modifiedTime(victim);
  const std::string target = dir.file("song.mp3");
  {
    plyr::ReceivedFile file(target);
    ASSERT_TRUE(file.open());
    writeFile(file.partPath(), {7});
    ASSERT_EQ(::unlink(file.partPath().c_str()), 0);
    ASSERT_EQ(::symlink(victim.c_str(), file.partPath().c_str()), 0);
    EXPECT_FALSE(file.commit(kPlayerTime));
  }
  EXPECT_EQ(modifiedTime(victim), victimTime);
  EXPECT_TRUE(ScratchDir::read(victim) == Bytes{'v'});
  EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(target)));
  EXPECT_TRUE(namesIn(dir.path()).empty());
}

TEST(ReceivedConversion, MovesOutTheOneFileUnderItsOwnName) {
  const struct {
    std::vector<std::string> written;
    std::string expected;  // empty: nothing is moved out
  } cases[] = {
      {{"KEEP.WAV"}, "KEEP.WAV"},
      {{}, ""},
      {{"KEEP.WAV", "OTHER.WAV"}, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.written.size());
    ScratchDir dir;
    {
      plyr::ReceivedConversion file(dir.path() / "keep.sc4");
      ASSERT_TRUE(file.open());
      const std::filesystem::path folder = std::filesystem::path(file.receivePath()).parent_path();
      for (const std::string& name : c.written) writeFile((folder / name).string(), {9});
      const std::filesystem::path moved = file.commit(kPlayerTime);
      EXPECT_EQ(moved, c.expected.empty() ? std::filesystem::path() : dir.path() / c.expected);
    }
    EXPECT_EQ(namesIn(dir.path()), c.expected.empty() ? std::vector<std::string>{}
                                                      : std::vector<std::string>{c.expected});
  }
}

}  // namespace
