/*
 * Connects to the manager's socket and exchanges fixed-size records with it. find() is the way to
 * get a link: it builds the path, connects and hands the descriptor to an object that closes it on
 * destruction. post() encodes and writes one record; send() starts with the same post() and then
 * gathers the answer's bytes until a deadline. Socket failures come back as null, false or an
 * empty optional.
 */
#include "ManagerLink.h"

#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>

#include "RuntimeFolder.h"

namespace explorer {
namespace {

void putLe32(uint8_t* out, uint32_t value) {
  // Shifting fixes the byte order whatever the host's own is: 3016 (0x0BC8) is written as C8 0B 00
  // 00.
  for (int i = 0; i < 4; ++i) out[i] = static_cast<uint8_t>(value >> (8 * i));
}

uint32_t getLe32(const uint8_t* in) {
  // The bytes are widened before the shift; as plain int, a top byte of 128 or more shifted by 24
  // would reach the sign bit.
  return uint32_t{in[0]} | uint32_t{in[1]} << 8 | uint32_t{in[2]} << 16 | uint32_t{in[3]} << 24;
}

bool writeAll(int fd, const uint8_t* data, std::size_t size) {
  while (size > 0) {
    // MSG_NOSIGNAL turns a closed peer into an error return; otherwise SIGPIPE would end the
    // explorer by default.
    const ssize_t written = ::send(fd, data, size, MSG_NOSIGNAL);
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) return false;
    data += written;
    size -= static_cast<std::size_t>(written);
  }
  return true;
}

}  // namespace

std::array<uint8_t, kMessageRecordSize> encodeMessage(const ManagerMessage& message) {
  std::array<uint8_t, kMessageRecordSize> record{};
  putLe32(record.data(), message.message);
  putLe32(record.data() + 4, message.wParam);
  putLe32(record.data() + 8, message.lParam);
  return record;
}

ManagerMessage decodeMessage(const std::array<uint8_t, kMessageRecordSize>& record) {
  return {getLe32(record.data()), getLe32(record.data() + 4), getLe32(record.data() + 8)};
}

std::string managerSocketPath() {
  const std::string folder = runtimeFolder();
  return folder.empty() ? std::string{} : folder + "/" + kManagerWindowClass;
}

std::unique_ptr<ManagerLink> ManagerLink::find() {
  const std::string path = managerSocketPath();
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  // A path as long as sun_path is refused too, because the copy below includes the terminating
  // null.
  if (path.empty() || path.size() >= sizeof address.sun_path) return nullptr;
  std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return nullptr;
  if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
    ::close(fd);
    return nullptr;
  }
  return std::unique_ptr<ManagerLink>(new ManagerLink(fd));
}

ManagerLink::~ManagerLink() { ::close(fd_); }

bool ManagerLink::post(const ManagerMessage& message) {
  const auto record = encodeMessage(message);
  return writeAll(fd_, record.data(), record.size());
}

std::optional<uint32_t> ManagerLink::send(const ManagerMessage& message, int timeoutMs) {
  if (!post(message)) return std::nullopt;
  uint8_t answer[kAnswerRecordSize];
  std::size_t got = 0;
  // One deadline covers the whole answer, so interrupted waits and partial reads do not extend it.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  while (got < sizeof answer) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    // This also keeps a negative timeout from poll, which would wait without limit.
    if (left.count() <= 0) return std::nullopt;
    pollfd waiting{fd_, POLLIN, 0};
    const int ready = ::poll(&waiting, 1, static_cast<int>(left.count()));
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0) return std::nullopt;
    const ssize_t read = ::recv(fd_, answer + got, sizeof answer - got, 0);
    if (read < 0 && errno == EINTR) continue;
    if (read <= 0) return std::nullopt;
    got += static_cast<std::size_t>(read);
  }
  return getLe32(answer);
}

}  // namespace explorer
