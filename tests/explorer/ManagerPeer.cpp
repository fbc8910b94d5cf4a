// A stand-in for the communication manager, for the start-up tests: it listens where the explorer
// looks for the manager, and for every message it receives appends a line to a log file:
//   3016 <wParam> <lParam> <size of the mapping> <the block, hex>
//   3020
// It reads the mapping named by a 3016 and signals the hand-over event when it could; it answers
// 3020 with the window given on its command line. It ends on SIGTERM or after a minute.
//
// Usage: explorer_manager_peer LOG WINDOW [--silent]   (--silent: never signals the event)

#include <fcntl.h>
#include <poll.h>
#include <semaphore.h>
#include <sys/mman.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>

#include "HandOver.h"
#include "ManagerLink.h"

namespace {

constexpr int kLifetimeMs = 60000;
volatile std::sig_atomic_t stopping = 0;

std::string hex(const std::string& bytes) {
  std::string text;
  char digits[3];
  for (const char c : bytes) {
    std::snprintf(digits, sizeof digits, "%02x", static_cast<unsigned char>(c));
    text += digits;
  }
  return text;
}

// The mapping's whole contents, or nothing when it cannot be opened.
bool readMapping(uint32_t number, std::string& contents, long& size) {
  const int fd = ::shm_open(explorer::handOverMappingName(number).c_str(), O_RDONLY, 0);
  if (fd < 0) return false;
  struct stat info {};
  bool ok = ::fstat(fd, &info) == 0 && info.st_size > 0;
  if (ok) {
    size = static_cast<long>(info.st_size);
    void* view = ::mmap(nullptr, static_cast<size_t>(size), PROT_READ, MAP_SHARED, fd, 0);
    ok = view != MAP_FAILED;
    if (ok) {
      contents.assign(static_cast<const char*>(view), static_cast<size_t>(size));
      ::munmap(view, static_cast<size_t>(size));
    }
  }
  ::close(fd);
  return ok;
}

void signalEvent() {
  sem_t* event = ::sem_open(explorer::handOverEventName().c_str(), 0);
  if (event == SEM_FAILED) return;
  ::sem_post(event);
  ::sem_close(event);
}

void serve(int client, std::ofstream& log, uint32_t window, bool silent) {
  std::array<uint8_t, explorer::kMessageRecordSize> record{};
  std::size_t got = 0;
  for (;;) {
    const ssize_t n = ::recv(client, record.data() + got, record.size() - got, 0);
    if (n <= 0) return;
    got += static_cast<std::size_t>(n);
    if (got < record.size()) continue;
    got = 0;
    const explorer::ManagerMessage message = explorer::decodeMessage(record);
    if (message.message == explorer::kHandOverFilesMessage) {
      std::string block;
      long size = -1;
      readMapping(message.lParam, block, size);
      log << message.message << ' ' << message.wParam << ' ' << message.lParam << ' ' << size << ' '
          << hex(block) << std::endl;
      if (!silent) signalEvent();
    } else if (message.message == explorer::kAskMainWindowMessage) {
      log << message.message << std::endl;
      uint8_t answer[explorer::kAnswerRecordSize];
      for (int i = 0; i < 4; ++i) answer[i] = static_cast<uint8_t>(window >> (8 * i));
      ::send(client, answer, sizeof answer, MSG_NOSIGNAL);
    } else {
      log << message.message << std::endl;
    }
  }
}

}  // namespace

int main(int argc, char* argv[]) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: %s LOG WINDOW [--silent]\n", argv[0]);
    return 2;
  }
  std::ofstream log(argv[1], std::ios::app);
  const auto window = static_cast<uint32_t>(std::strtoul(argv[2], nullptr, 0));
  const bool silent = argc > 3 && std::string(argv[3]) == "--silent";
  std::signal(SIGTERM, [](int) { stopping = 1; });

  const std::string path = explorer::managerSocketPath();
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  if (path.empty() || path.size() >= sizeof address.sun_path) return 1;
  std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
  const int server = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  ::unlink(path.c_str());
  if (server < 0 || ::bind(server, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      ::listen(server, 16) != 0) {
    std::perror("listening");
    return 1;
  }
  std::printf("listening\n");
  std::fflush(stdout);
  for (int waited = 0; !stopping && waited < kLifetimeMs; waited += 100) {
    pollfd waiting{server, POLLIN, 0};
    if (::poll(&waiting, 1, 100) <= 0) continue;
    const int client = ::accept4(server, nullptr, nullptr, SOCK_CLOEXEC);
    if (client < 0) continue;
    serve(client, log, window, silent);
    ::close(client);
  }
  ::close(server);
  ::unlink(path.c_str());
  return 0;
}
