// Temporary files: new, private, in $TMPDIR (or /tmp), named "~!~...".

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>

#include "EnvGuard.h"
#include "ScratchDir.h"
#include "platform/TempFile.h"

using namespace plyrlink;

namespace {

TEST(TempFile, NewPrivateFileInTheTemporaryFolder) {
  plyrtest::ScratchDir dir;
  test::EnvGuard env;
  env.set("TMPDIR", dir.path().c_str());
  TempFile a = createTempFile();
  TempFile b = createTempFile();
  ASSERT_TRUE(a.file.isOpen());
  ASSERT_TRUE(b.file.isOpen());
  EXPECT_NE(a.path, b.path);
  const std::filesystem::path path(a.path);
  EXPECT_EQ(path.parent_path(), dir.path());
  EXPECT_TRUE(path.filename().string().starts_with("~!~"));
  struct stat st {};
  ASSERT_EQ(::stat(a.path.c_str(), &st), 0);
  EXPECT_EQ(st.st_size, 0);
  EXPECT_EQ(st.st_mode & 0077, 0u);  // nobody else may read what the player sent
  const uint8_t data[] = {1, 2, 3};
  EXPECT_TRUE(a.file.writeAll(data, sizeof data));
  EXPECT_TRUE(a.file.close());
  EXPECT_EQ(std::filesystem::file_size(path), 3u);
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
  TempFile none = createTempFile();
  EXPECT_FALSE(none.file.isOpen());
  EXPECT_TRUE(none.path.empty());
}

}  // namespace
