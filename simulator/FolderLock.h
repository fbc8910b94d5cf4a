#pragma once
// One process at a time on a simulated player's image folder, as one program at a time can hold
// a real player: an exclusive lock on DIR/player.lock, which also names the holder's pid. The
// kernel lets the lock go when the holder ends, however it ends.

#include <memory>
#include <string>

namespace plyrsim {

class FolderLock {
 public:
  // The lock on directory, or null with the reason in error: "the player is in use by another
  // program (pid N)" when another holder has it.
  static std::unique_ptr<FolderLock> take(const std::string& directory, std::string& error);
  ~FolderLock();
  FolderLock(const FolderLock&) = delete;
  FolderLock& operator=(const FolderLock&) = delete;

 private:
  explicit FolderLock(int fd) : fd_(fd) {}
  int fd_;
};

}  // namespace plyrsim
