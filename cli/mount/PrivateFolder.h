#pragma once
// A folder only the user can enter (mode 700) under $XDG_RUNTIME_DIR, else $TMPDIR or /tmp,
// holding the mount's copies of player files; removed with everything in it when destroyed.

#include <filesystem>

namespace plyr {

class PrivateFolder {
 public:
  PrivateFolder() = default;
  ~PrivateFolder();
  PrivateFolder(const PrivateFolder&) = delete;
  PrivateFolder& operator=(const PrivateFolder&) = delete;

  // Makes the folder; false when no folder could be made.
  bool make();
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

}  // namespace plyr
