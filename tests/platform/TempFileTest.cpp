// Temporary files: private ones in $TMPDIR (or /tmp) named "~!~...", hidden ones beside a target
// that replace it only when committed, and names swapped under them that are never followed.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "EnvGuard.h"
#include "ScratchDir.h"
#include "platform/TempFile.h"

using namespace plyrlink;
using plyrtest::ScratchDir;
using Bytes = std::vector<uint8_t>;

namespace {

std::vector<std::string> namesIn(const std::filesystem::path& folder) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder))
    names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

void write(TempFile& temp, const Bytes& data) {
  ASSERT_TRUE(temp.file().writeAll(data.data(), data.size()));
}

mode_t modeOf(const std::string& path) {
  struct stat st {};
  EXPECT_EQ(::lstat(path.c_str(), &st), 0) << path;
  return st.st_mode & 07777;
}

// Sets the umask for one test and puts the old one back.
class UmaskGuard {
 public:
  explicit UmaskGuard(mode_t mask) : old_(::umask(mask)) {}
  ~UmaskGuard() { ::umask(old_); }
  UmaskGuard(const UmaskGuard&) = delete;
  UmaskGuard& operator=(const UmaskGuard&) = delete;

 private:
  mode_t old_;
};

TEST(TempFile, PrivateFileInTheTemporaryFolderGoesWithItsOwner) {
  ScratchDir dir;
  test::EnvGuard env;
  env.set("TMPDIR", dir.path().c_str());
  std::string kept;
  {
    TempFile a = TempFile::inTemporaryFolder();
    TempFile b = TempFile::inTemporaryFolder();
    ASSERT_TRUE(a.isOpen());
    ASSERT_TRUE(b.isOpen());
    EXPECT_NE(a.path(), b.path());
    const std::filesystem::path path(a.path());
    EXPECT_EQ(path.parent_path(), dir.path());
    EXPECT_TRUE(path.filename().string().starts_with("~!~"));
    EXPECT_EQ(path.filename().string().size(), 9u);
    EXPECT_EQ(std::filesystem::file_size(path), 0u);
    EXPECT_EQ(modeOf(a.path()), 0600u);  // nobody else may read what the player sent
    write(a, {1, 2, 3});
    EXPECT_FALSE(a.commit());  // it has no target to become
    EXPECT_TRUE(a.close());
    EXPECT_EQ(std::filesystem::file_size(path), 3u);
    TempFile moved = std::move(b);
    kept = moved.path();
    EXPECT_TRUE(std::filesystem::exists(kept));
  }
  EXPECT_TRUE(namesIn(dir.path()).empty());
}

TEST(TempFile, FolderFromTheEnvironment) {
  test::EnvGuard env;
  env.set("TMPDIR", nullptr);
  EXPECT_EQ(temporaryDirectory(), "/tmp");
  env.set("TMPDIR", "");
  EXPECT_EQ(temporaryDirectory(), "/tmp");
  env.set("TMPDIR", "/var/tmp");
  EXPECT_EQ(temporaryDirectory(), "/var/tmp");
  env.set("TMPDIR", "/nonexistent/folder");
  TempFile none = TempFile::inTemporaryFolder();
  EXPECT_FALSE(none.isOpen());
  EXPECT_TRUE(none.path().empty());
}

// Committed or not, the target holds either its old bytes or all of the new ones, and nothing
// else is left in the folder.
TEST(TempFile, BesideTargetReplacesItOnlyWhenCommitted) {
  for (const bool commit : {true, false}) {
    SCOPED_TRACE(commit);
    ScratchDir dir;
    const Bytes old = {'o', 'l', 'd'};
    const Bytes fresh(5000, 0x42);
    const std::string target = dir.write("keep.mp3", old);
    {
      TempFile temp = TempFile::besideTarget(target);
      ASSERT_TRUE(temp.isOpen());
      const std::filesystem::path path(temp.path());
      EXPECT_EQ(path.parent_path(), dir.path());
      EXPECT_TRUE(path.filename().string().starts_with(".~!~"));  // hidden
      write(temp, fresh);
      EXPECT_TRUE(ScratchDir::read(target) == old);
      if (commit) {
        EXPECT_TRUE(temp.commit());
      }
    }
    EXPECT_TRUE(ScratchDir::read(target) == (commit ? fresh : old));
    EXPECT_EQ(namesIn(dir.path()), std::vector<std::string>{"keep.mp3"});
  }
}

TEST(TempFile, CommittedFileHasTheModeOfAnyNewFile) {
  ScratchDir dir;
  for (const mode_t mask : {mode_t{022}, mode_t{077}}) {
    UmaskGuard umask(mask);
    TempFile temp = TempFile::besideTarget(dir.file("new.mp3"));
    ASSERT_TRUE(temp.commit());
    EXPECT_EQ(modeOf(dir.file("new.mp3")), 0666u & ~mask);
  }
}

TEST(TempFile, UnusableTargets) {
  ScratchDir dir;
  for (const std::string& target :
       {dir.file("no/folder/a"), dir.path().string() + "/", dir.file(".."), std::string()}) {
    SCOPED_TRACE(target);
    EXPECT_FALSE(TempFile::besideTarget(target).isOpen());
  }
  // A folder of the target's name cannot be replaced; the file that was to replace it goes.
  std::filesystem::create_directory(dir.file("taken"));
  {
    TempFile temp = TempFile::besideTarget(dir.file("taken"));
    ASSERT_TRUE(temp.isOpen());
    EXPECT_FALSE(temp.commit());
  }
  EXPECT_EQ(namesIn(dir.path()), std::vector<std::string>{"taken"});
  EXPECT_TRUE(std::filesystem::is_directory(dir.file("taken")));
}

// Someone who can write the folder swaps the temporary name for a link to another file: the
// commit refuses, and neither that file nor the target changes.
TEST(TempFile, NameSwappedForALinkIsNotFollowed) {
  ScratchDir dir;
  ScratchDir elsewhere;
  const Bytes victimBytes = {'v', 'i', 'c', 't', 'i', 'm'};
  const std::string victim = elsewhere.write("victim", victimBytes);
  ::chmod(victim.c_str(), 0600);
  const std::string target = dir.write("keep.mp3", {'k'});
  {
    TempFile temp = TempFile::besideTarget(target);
    ASSERT_TRUE(temp.isOpen());
    write(temp, {1, 2, 3, 4});
    const std::string name = temp.path();
    ASSERT_EQ(::unlink(name.c_str()), 0);
    ASSERT_EQ(::symlink(victim.c_str(), name.c_str()), 0);

    // The data still reach the file through its descriptor.
    EXPECT_TRUE(ScratchDir::read(temp.reopenPath()) == (Bytes{1, 2, 3, 4}));
    EXPECT_FALSE(temp.commit());
  }
  EXPECT_TRUE(ScratchDir::read(victim) == victimBytes);
  EXPECT_EQ(modeOf(victim), 0600u);
  EXPECT_TRUE(ScratchDir::read(target) == Bytes{'k'});
  EXPECT_TRUE(std::filesystem::is_regular_file(target));
}

}  // namespace
