// The registry file on disk: written whole or not at all, and a failed write reported.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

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

}  // namespace
