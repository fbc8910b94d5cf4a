#pragma once
// The one seam every fixed pause of the background operations goes through: real time in the
// program, a recorder in the tests.

#include <condition_variable>
#include <cstdint>
#include <mutex>

namespace explorer {

class Pauser {
 public:
  virtual ~Pauser() = default;
  // Waits ms milliseconds on the calling thread (an operation's).
  virtual void pause(int32_t ms) = 0;
  // Ends every pause under way and every later one at once (the window is closing).
  virtual void cancel() {}
};

// Sleeps for real.
class RealPauser final : public Pauser {
 public:
  void pause(int32_t ms) override;
  void cancel() override;

 private:
  std::mutex mutex_;
  std::condition_variable wake_;
  bool cancelled_ = false;
};

}  // namespace explorer
