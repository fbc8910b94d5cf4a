#pragma once
// Ctrl-C (SIGINT) and SIGTERM while a command runs: the first asks the control to stop the
// member that runs (its Stop, called from a thread of this class, never from the signal
// handler) and lets the command end its work and clean up; a second one ends the process at once
// with exit status 130, after removing the private folders of files being received (see
// PartFolderCleanup.h).

#include <atomic>
#include <thread>

namespace plyr {

}  // namespace plyr
namespace plyrlink {
class Client;
}  // namespace plyrlink
namespace plyr {

// The exit status of a command ended by a signal, as shells report one ended by SIGINT.
inline constexpr int kInterruptedExitStatus = 130;

class Interruption {
 public:
  // Takes over SIGINT and SIGTERM until destroyed; control must already be created. One at a
  // time in a process.
  explicit Interruption(plyrlink::Client& control);
  ~Interruption();  // gives SIGINT and SIGTERM back their earlier handling
  Interruption(const Interruption&) = delete;
  Interruption& operator=(const Interruption&) = delete;

  // True once a signal came: the command stops at the next file and exits with
  // kInterruptedExitStatus.
  bool requested() const { return requested_.load(); }

 private:
  void watch(plyrlink::Client& control);

  std::atomic<bool> requested_{false};
  std::thread watcher_;
};

}  // namespace plyr
