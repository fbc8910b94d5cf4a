#pragma once
// The outside FAT tools as oracles on the simulated player's image files: fsck.fat must find a
// volume clean, mdir shows its directories and mcopy reads its files back.

#include <sys/wait.h>

#include <cstdio>
#include <string>

namespace plyrtest {

struct ToolResult {
  int exitCode = -1;
  std::string output;  // stdout and stderr together
};

inline ToolResult runTool(const std::string& command) {
  ToolResult result;
  FILE* pipe = ::popen((command + " 2>&1").c_str(), "r");
  if (pipe == nullptr) return result;
  char buffer[4096];
  size_t got;
  while ((got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) result.output.append(buffer, got);
  const int status = ::pclose(pipe);
  result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return result;
}

inline bool haveFatTools() {
  return runTool("command -v fsck.fat && command -v mdir && command -v mcopy").exitCode == 0;
}

#define REQUIRE_FAT_TOOLS()                     \
  if (!plyrtest::haveFatTools())                \
  GTEST_SKIP() << "fsck.fat and mtools (mdir, " \
                  "mcopy) are needed for the image checks"

inline std::string mtoolsCommand(const std::string& tool, const std::string& image,
                                 const std::string& args) {
  return "LC_ALL=C.UTF-8 MTOOLS_SKIP_CHECK=1 " + tool + " -i '" + image + "' " + args;
}

// fsck.fat -n: exit code 0 when the volume is clean.
inline ToolResult fsckImage(const std::string& image) {
  return runTool("fsck.fat -n '" + image + "'");
}

// mdir of a directory of the image ("::/" the root, "::/MUSIC" a sub-directory).
inline ToolResult mdirImage(const std::string& image, const std::string& directory) {
  return runTool(mtoolsCommand("mdir", image, "'" + directory + "'"));
}

// mcopy of one file of the image to a PC file.
inline ToolResult mcopyFromImage(const std::string& image, const std::string& file,
                                 const std::string& target) {
  return runTool(mtoolsCommand("mcopy", image, "-n '" + file + "' '" + target + "'"));
}

}  // namespace plyrtest
