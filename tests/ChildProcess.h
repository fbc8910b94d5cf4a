#pragma once
// Running a piece of work in a child process, so that a call that would hang, or eat memory
// without end, fails the test instead of stopping it.

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <functional>
#include <thread>

namespace plyrtest {

inline constexpr int kChildHung = -1;
inline constexpr int kChildKilled = -2;

// The child's exit code (work's result, 0 to 255), kChildHung when it had not ended after the
// given seconds (it is then killed), kChildKilled when a signal ended it. The child's stderr is
// closed: what it says is checked in the parent.
inline int exitCodeWithin(int seconds, const std::function<int()>& work) {
  std::fflush(nullptr);
  const pid_t child = ::fork();
  if (child == 0) {
    std::fclose(stderr);
    _exit(work());
  }
  if (child < 0) return kChildKilled;
  for (int tick = 0; tick < seconds * 20; ++tick) {
    int status = 0;
    if (::waitpid(child, &status, WNOHANG) == child)
      return WIFEXITED(status) ? WEXITSTATUS(status) : kChildKilled;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  ::kill(child, SIGKILL);
  ::waitpid(child, nullptr, 0);
  return kChildHung;
}

}  // namespace plyrtest
