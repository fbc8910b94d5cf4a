// Test main for the umockdev tests: device access reaches a testbed only with umockdev's preload
// library in the process, so the program starts itself again under it when it is missing.

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "umockdev/Testbed.h"

namespace {

constexpr const char* kPreload = "libumockdev-preload.so.0";

void restartUnderPreload(char** argv) {
  const char* current = std::getenv("LD_PRELOAD");
  std::string preload = kPreload;
  if (current != nullptr && *current != '\0') preload += std::string(":") + current;
  ::setenv("LD_PRELOAD", preload.c_str(), 1);
  // A sanitizer runtime no longer comes first once the preload library does; that is fine here.
  const char* asan = std::getenv("ASAN_OPTIONS");
  std::string options = asan != nullptr && *asan != '\0' ? std::string(asan) + ":" : "";
  ::setenv("ASAN_OPTIONS", (options + "verify_asan_link_order=0").c_str(), 1);
  ::execv("/proc/self/exe", argv);
  std::perror("restarting under the umockdev preload library");
}

}  // namespace

int main(int argc, char** argv) {
  const char* current = std::getenv("LD_PRELOAD");
  const bool tried = current != nullptr && std::string(current).find(kPreload) != std::string::npos;
  if (!plyrtest::inMockEnvironment() && !tried) restartUnderPreload(argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
