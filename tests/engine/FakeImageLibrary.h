#pragma once
// Points the loader at one build of the fake title-image library (FakeImageDll.cpp) and reads
// back what it was called with; and a control site that keeps message boxes instead of showing
// them.

#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "platform/ControlSite.h"
#include "platform/EnvGuard.h"

namespace plyrtest {

struct RecordingSite : plyrlink::ControlSite {
  std::vector<std::pair<std::string, std::string>> shown;  // text, caption
  void showMessage(const std::string& text, const std::string& caption) override {
    shown.emplace_back(text, caption);
  }
};

class FakeImageLibrary {
 public:
  // folder: FAKE_IMAGEDLL_DIR, FAKE_IMAGEDLL_INCOMPLETE_DIR, or one without the library.
  explicit FakeImageLibrary(const char* folder)
      : log_(std::filesystem::temp_directory_path() /
             ("imagedll-" + std::to_string(::getpid()) + ".log")) {
    std::filesystem::remove(log_);
    env_.set("PLYRLINK_PLUGIN_PATH", (std::string("/nonexistent:") + folder).c_str());
    env_.set("FAKE_IMAGEDLL_LOG", log_.c_str());
  }
  ~FakeImageLibrary() { std::filesystem::remove(log_); }
  FakeImageLibrary(const FakeImageLibrary&) = delete;
  FakeImageLibrary& operator=(const FakeImageLibrary&) = delete;

  // One line per call: the function's name and its arguments.
  std::vector<std::string> calls() const {
    std::vector<std::string> lines;
    std::ifstream in(log_);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
  }
  // What the library writes at byte i of the image.
  static uint8_t patternByte(size_t i) { return static_cast<uint8_t>(i * 31 + 7); }

 private:
  plyrlink::test::EnvGuard env_;
  std::filesystem::path log_;
};

}  // namespace plyrtest
