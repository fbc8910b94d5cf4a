// The registry file on disk: written whole or not at all, a failed write reported, and settings
// files that are not regular files refused at once.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>

#include "ChildProcess.h"
#include "ScratchDir.h"
#include "automation/RegistryFile.h"
#include "platform/EnvGuard.h"
#include "plyrlink.h"

using namespace plyrlink;
using namespace plyrtest;

namespace {

TEST(RegistryFile, FailedRenameIsReportedAndLeavesNothingBehind) {
  ScratchDir dir;
  // A non-empty folder where the file should be: the rename over it fails.
  const std::string path = dir.file("registry.ini");
  std::filesystem::create_directories(path);
  std::ofstream(path + "/keep") << "x";
  RegistryFile file;
  file.setSection("CLSID {X}", {{"Module", "/opt/x.so"}});
  testing::internal::CaptureStderr();
  EXPECT_FALSE(file.save(path));
  EXPECT_NE(testing::internal::GetCapturedStderr().find(path), std::string::npos);
  size_t entries = 0;
  for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(dir.path()))
    ++entries;
  EXPECT_EQ(entries, 1u);  // no temporary file is left
}

TEST(RegistryFile, SavedWholeAndReadBack) {
  ScratchDir dir;
  const std::string path = dir.file("sub/registry.ini");
  RegistryFile file;
  file.setSection("CLSID {X}", {{"Module", "/opt/x.so"}, {"ProgID", "X.1"}});
  ASSERT_TRUE(file.save(path));
  RegistryFile again;
  ASSERT_TRUE(again.load(path));
  EXPECT_EQ(again.value("CLSID {X}", "ProgID"), "X.1");
  size_t entries = 0;
  for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(dir.file("sub")))
    ++entries;
  EXPECT_EQ(entries, 1u);
}

TEST(RegistryFile, RegistrationIntoAFolderWhereTheFileCannotBeReplacedFails) {
  ScratchDir dir;
  const std::string path = dir.file("registry.ini");
  std::filesystem::create_directories(path);
  std::ofstream(path + "/keep") << "x";
  test::EnvGuard env;
  env.set("PLYRLINK_REGISTRY", path.c_str());
  testing::internal::CaptureStderr();
  EXPECT_NE(DllRegisterServer(), PLYRLINK_S_OK);
  testing::internal::GetCapturedStderr();
}

// A FIFO and an endless device as the registry: refused at once with a message, never waited on
// or read without end.
TEST(RegistryFile, FifoAndDeviceAreRefusedAtOnce) {
  ScratchDir dir;
  const std::string fifo = dir.file("registry.fifo");
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  for (const std::string& path : {fifo, std::string("/dev/zero")}) {
    SCOPED_TRACE(path);
    const int code = exitCodeWithin(3, [&] {
      RegistryFile file;
      return file.load(path) ? 1 : 0;
    });
    EXPECT_EQ(code, 0);
    RegistryFile file;
    if (code == 0) {
      testing::internal::CaptureStderr();
      EXPECT_FALSE(file.load(path));
      EXPECT_NE(testing::internal::GetCapturedStderr().find(path), std::string::npos);
    }
    test::EnvGuard env;
    env.set("PLYRLINK_REGISTRY", path.c_str());
    const int registered =
        exitCodeWithin(3, [] { return DllRegisterServer() == PLYRLINK_S_OK ? 1 : 0; });
    EXPECT_EQ(registered, 0);
  }
}

}  // namespace
