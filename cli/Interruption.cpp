#include "Interruption.h"

#include <fcntl.h>
#include <pthread.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <string>

#include "PartFolderCleanup.h"
#include "plyrlink_client.hpp"

namespace plyr {

namespace {
constexpr char kSignalled = 's';
constexpr char kQuit = 'q';

// What the handler reaches: plain values and lock-free atomics only.
std::atomic<int> signalsSeen{0};
std::atomic<int> wakeWrite{-1};
int wakeRead = -1;
struct sigaction earlierInt {
}, earlierTerm{};

extern "C" void onSignal(int) {
  if (signalsSeen.fetch_add(1) > 0) {
    PartFolderCleanup::removeAllNow();
    ::_exit(kInterruptedExitStatus);
  }
  const int saved = errno;
  const char wake = kSignalled;
  [[maybe_unused]] const ssize_t written = ::write(wakeWrite.load(), &wake, 1);
  errno = saved;
}

// A signal the process was started to ignore (a background job of a shell without job control
// ignores SIGINT) stays ignored, as programs started that way are expected to.
void takeOver(int signal, struct sigaction& earlier) {
  sigaction(signal, nullptr, &earlier);
  if (earlier.sa_handler == SIG_IGN) return;
  struct sigaction action {};
  action.sa_handler = onSignal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  sigaction(signal, &action, nullptr);
}

void say(const char* text) {
  const size_t length = std::char_traits<char>::length(text);
  [[maybe_unused]] const ssize_t written = ::write(STDERR_FILENO, text, length);
}
}  // namespace

Interruption::Interruption(plyrlink::Client& control) {
  int wake[2];
  if (::pipe2(wake, O_CLOEXEC) != 0) return;
  wakeRead = wake[0];
  wakeWrite.store(wake[1]);
  signalsSeen.store(0);

  // The watcher never takes the signals itself: it is the one that must stay free to call Stop.
  sigset_t both, before;
  sigemptyset(&both);
  sigaddset(&both, SIGINT);
  sigaddset(&both, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &both, &before);
  watcher_ = std::thread([this, &control] { watch(control); });
  pthread_sigmask(SIG_SETMASK, &before, nullptr);

  takeOver(SIGINT, earlierInt);
  takeOver(SIGTERM, earlierTerm);
}

Interruption::~Interruption() {
  if (!watcher_.joinable()) return;
  sigaction(SIGINT, &earlierInt, nullptr);
  sigaction(SIGTERM, &earlierTerm, nullptr);
  const char quit = kQuit;
  [[maybe_unused]] const ssize_t written = ::write(wakeWrite.load(), &quit, 1);
  watcher_.join();
  ::close(wakeWrite.exchange(-1));
  ::close(wakeRead);
  wakeRead = -1;
}

void Interruption::watch(plyrlink::Client& control) {
  for (;;) {
    char got = 0;
    const ssize_t n = ::read(wakeRead, &got, 1);
    if (n < 0 && errno == EINTR) continue;
    if (n != 1 || got == kQuit) return;
    if (requested_.exchange(true)) continue;
    // The transfer ends at its next block; most players then want some seconds to settle
    // before they answer again, which the control waits out.
    say(isatty(STDERR_FILENO) ? "\nplyr: stopping at the next block, then the player settles for "
                                "a few seconds; press Ctrl-C again to quit at once\n"
                              : "plyr: stopping at the next block, then the player settles for a "
                                "few seconds\n");
    control.stop();
  }
}

}  // namespace plyr
