// plyr mount and plyr umount: a memory of the player as a folder, on one held connection.

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>

#include "Commands.h"
#include "ControlSession.h"
#include "FuseOperations.h"
#include "MountPoints.h"
#include "PlayerDiscovery.h"
#include "PlayerFolder.h"
#include "PrivateFolder.h"

namespace plyr {

namespace {
struct MountOptions {
  MemoryOption memory;
  std::string mountPoint;
  bool foreground = false;
  bool readOnly = false;
};

constexpr const char* kPlainCommands =
    "plyr: the plain commands work without it: plyr ls, plyr get, plyr put, plyr rm\n";

void log(const std::string& line) { std::fprintf(stderr, "plyr mount: %s\n", line.c_str()); }

// The kernel's side of the mount: without it no folder can be made.
bool fuseAvailable() {
  const int fd = ::open("/dev/fuse", O_RDWR | O_CLOEXEC);
  if (fd < 0) {
    std::fprintf(stderr, "plyr: cannot mount: /dev/fuse cannot be opened (%s)\n%s",
                 std::strerror(errno), kPlainCommands);
    return false;
  }
  ::close(fd);
  return true;
}

// A signal ends the loop and, through a thread of its own, stops the member that runs, so that
// a send in progress ends (and its part is removed) at once.
fuse_session* signalledSession = nullptr;
int signalPipe[2] = {-1, -1};

void onSignal(int) {
  if (signalledSession) fuse_session_exit(signalledSession);
  const char stop = 1;
  [[maybe_unused]] const ssize_t ignored = ::write(signalPipe[1], &stop, 1);
}

const int kEndSignals[] = {SIGINT, SIGTERM, SIGHUP};

sigset_t endSignals() {
  sigset_t set;
  sigemptyset(&set);
  for (const int s : kEndSignals) sigaddset(&set, s);
  return set;
}

class StopOnSignal {
 public:
  explicit StopOnSignal(plyrlink::Client& control) {
    if (::pipe2(signalPipe, O_CLOEXEC) != 0) return;
    watcher_ = std::thread([&control] {
      char what = 0;
      // A stop while the link is idle would only make the closing disconnect wait for it.
      while (::read(signalPipe[0], &what, 1) == 1 && what == 1)
        if (mount::playerCallRunning()) control.stop();
    });
  }
  // Catches the signals on the thread that runs the loop, so that its wait for the kernel ends.
  void catchSignals(fuse_session* session) {
    signalledSession = session;
    struct sigaction action {};
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    for (const int s : kEndSignals) ::sigaction(s, &action, nullptr);
    const sigset_t set = endSignals();
    pthread_sigmask(SIG_UNBLOCK, &set, nullptr);
  }
  ~StopOnSignal() {
    const sigset_t set = endSignals();
    pthread_sigmask(SIG_BLOCK, &set, nullptr);
    signalledSession = nullptr;
    if (!watcher_.joinable()) return;
    const char end = 0;
    [[maybe_unused]] const ssize_t ignored = ::write(signalPipe[1], &end, 1);
    watcher_.join();
    ::close(signalPipe[0]);
    ::close(signalPipe[1]);
  }

 private:
  std::thread watcher_;
};

// Tells the waiting parent that the folder is there (or, by closing unwritten, that it is not).
void reportReady(int& readyFd) {
  if (readyFd < 0) return;
  const char ok = 0;
  [[maybe_unused]] const ssize_t ignored = ::write(readyFd, &ok, 1);
  ::close(readyFd);
  readyFd = -1;
  const int null = ::open("/dev/null", O_RDWR);
  ::dup2(null, STDIN_FILENO);
  ::dup2(null, STDOUT_FILENO);
  // Notes keep going to a terminal or a file; a pipe would keep its reader waiting for the
  // mount's end.
  struct stat errors {};
  if (::fstat(STDERR_FILENO, &errors) == 0 &&
      (S_ISFIFO(errors.st_mode) || S_ISSOCK(errors.st_mode)))
    ::dup2(null, STDERR_FILENO);
  ::close(null);
}

struct FuseDeleter {
  void operator()(fuse* f) const { fuse_destroy(f); }
};

int serve(ControlSession& session, const MountOptions& options, const std::string& mountPoint,
          int readyFd) {
  plyrlink::Client& control = session.control();
  PrivateFolder copies;
  if (!copies.make()) return session.fail("unable to make a private folder for the copies");
  StopOnSignal stopper(control);
  // The link is found and opened as for every command of plyr; the status it reads tells the
  // control whether a card is in place and whether it may be written.
  if (!session.open(options.memory)) return 1;
  if (options.memory.card && !control.get(plyrlink::property::PlayerCard))
    return session.fail("there is no card in the player");
  mount::PlayerFolder folder(session, options.memory.selected(), copies.path(), options.readOnly,
                             log);
  uint64_t freeBytes = 0, totalBytes = 0;
  if (folder.space(freeBytes, totalBytes) != 0)
    return session.fail("unable to list the player's memory");
  std::string mountOptions = "fsname=" + mount::sourceName(::getpid(), simulatedPlayer()) +
                             ",subtype=plyr,default_permissions" + (options.readOnly ? ",ro" : "");
  const char* argv[] = {"plyr", "-o", mountOptions.c_str()};
  fuse_args args = FUSE_ARGS_INIT(3, const_cast<char**>(argv));
  std::unique_ptr<fuse, FuseDeleter> filesystem(
      fuse_new(&args, &mount::playerOperations(), sizeof(fuse_operations), &folder));
  if (!filesystem || fuse_mount(filesystem.get(), mountPoint.c_str()) != 0) {
    std::fprintf(stderr, "plyr: cannot mount the player on %s\n%s", mountPoint.c_str(),
                 kPlainCommands);
    return 1;
  }
  stopper.catchSignals(fuse_get_session(filesystem.get()));
  reportReady(readyFd);
  // The kernel's calls on several threads: those that talk to the player take turns, and
  // listings answer from the mount's snapshot while a transfer holds the player.
  folder.publish();
  fuse_loop_mt(filesystem.get(), 0);
  fuse_unmount(filesystem.get());
  folder.finish();
  return 0;
}

// Runs the mount in a child that lives on after plyr returns; plyr returns once the folder is
// there, with the child's failure status when it is not.
int runMount(const ControlOptions& controlOptions, const MountOptions& options) {
  if (!fuseAvailable()) return 1;
  std::error_code error;
  const std::string mountPoint = std::filesystem::canonical(options.mountPoint, error).string();
  if (error || !std::filesystem::is_directory(mountPoint)) {
    std::fprintf(stderr, "plyr: %s is not a folder\n", options.mountPoint.c_str());
    return 2;
  }
  // The signals wait until the loop catches them; threads made from here on never take them.
  const sigset_t set = endSignals();
  pthread_sigmask(SIG_BLOCK, &set, nullptr);
  if (options.foreground) {
    ControlSession session(controlOptions);
    return session.ready() ? serve(session, options, mountPoint, -1) : 1;
  }
  int ready[2];
  if (::pipe2(ready, O_CLOEXEC) != 0) return 1;
  const pid_t child = ::fork();
  if (child < 0) return 1;
  if (child == 0) {
    ::close(ready[0]);
    ::setsid();
    int status = 1;
    {
      ControlSession session(controlOptions);
      if (session.ready()) status = serve(session, options, mountPoint, ready[1]);
    }
    std::fflush(nullptr);
    ::_exit(status);
  }
  ::close(ready[1]);
  char ok = 1;
  if (::read(ready[0], &ok, 1) == 1 && ok == 0) return 0;
  int status = 0;
  ::waitpid(child, &status, 0);
  return WIFEXITED(status) && WEXITSTATUS(status) != 0 ? WEXITSTATUS(status) : 1;
}

int runUnmount(const std::string& typed) {
  std::error_code error;
  const std::string mountPoint = std::filesystem::canonical(typed, error).string();
  if (error) {
    std::fprintf(stderr, "plyr: %s is not a folder\n", typed.c_str());
    return 2;
  }
  const pid_t server = mount::serverOf(mountPoint);
  if (server <= 0) {
    std::fprintf(stderr, "plyr: %s is not a mounted player\n", typed.c_str());
    return 1;
  }
  const pid_t child = ::fork();
  if (child == 0) {
    ::execlp("fusermount3", "fusermount3", "-u", mountPoint.c_str(), static_cast<char*>(nullptr));
    std::fprintf(stderr, "plyr: cannot run fusermount3: %s\n", std::strerror(errno));
    ::_exit(127);
  }
  int status = 0;
  if (child < 0 || ::waitpid(child, &status, 0) < 0 || !WIFEXITED(status) ||
      WEXITSTATUS(status) != 0)
    return 1;
  // The mount closes its link and lets the player go once the kernel has let the folder go.
  mount::waitForEnd(server);
  return 0;
}
}  // namespace

void addMountCommands(CLI::App& app, ControlOptions& options, int& exitCode) {
  auto mountOptions = std::make_shared<MountOptions>();
  CLI::App* mount = app.add_subcommand("mount", "Show a memory of the player as a folder");
  mountOptions->memory.addTo(*mount);
  mount->add_option("MOUNTPOINT", mountOptions->mountPoint, "An empty folder")->required();
  mount->add_flag("-f,--foreground", mountOptions->foreground,
                  "Stay in the foreground until the folder is unmounted");
  mount->add_flag("--read-only", mountOptions->readOnly, "Refuse every change");
  mount->callback(
      [&options, &exitCode, mountOptions] { exitCode = runMount(options, *mountOptions); });

  auto unmountPoint = std::make_shared<std::string>();
  CLI::App* umount = app.add_subcommand("umount", "Unmount a folder plyr mount made");
  umount->add_option("MOUNTPOINT", *unmountPoint, "The folder")->required();
  umount->callback([&exitCode, unmountPoint] { exitCode = runUnmount(*unmountPoint); });
}

}  // namespace plyr
