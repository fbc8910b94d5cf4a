#pragma once
// A lock shared by the explorer processes of one user, named like a kernel object: a file of that
// name in the runtime folder, held with flock. The kernel drops the lock when its holder closes it
// or dies, so a crashed or killed explorer never keeps the next start out.

#include <string>

namespace explorer {

class NamedLock {
 public:
  // Opens (creating) the lock's file; nothing is held yet.
  explicit NamedLock(const std::string& name);
  // Closing releases the lock when it is held.
  ~NamedLock();
  NamedLock(const NamedLock&) = delete;
  NamedLock& operator=(const NamedLock&) = delete;

  // False when the lock's file could not be opened: no process can be kept out then.
  bool usable() const { return fd_ >= 0; }
  // True once the lock is held, waiting up to timeoutMs for its holder to let go; false when the
  // wait times out or the lock's file could not be opened.
  bool acquire(int timeoutMs);
  // Lets go of the lock and its file.
  void close();

 private:
  int fd_ = -1;
};

}  // namespace explorer
