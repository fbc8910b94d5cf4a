/*
 * Opens files named in settings and reads them whole within a size limit. Opening comes first and
 * settles whether there is a regular file at all; reading then works on that descriptor and closes
 * it itself. The status starts as Refused, so a failing path only has to return, and only success
 * or a missing file changes it.
 */
#include "platform/SettingsFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace plyrlink {

namespace {
void complain(const char* what, const std::string& path, const char* reason) {
  std::fprintf(stderr, "plyrlink: %s %s: %s; it is not used\n", what, path.c_str(), reason);
}
}  // namespace

SettingsFileOpening openSettingsFile(const std::string& path, int flags, const char* what) {
  SettingsFileOpening opening;
  // Non-blocking, so that opening a FIFO returns at once instead of waiting for its other end.
  const int fd = ::open(path.c_str(), flags | O_NONBLOCK | O_CLOEXEC, 0666);
  if (fd < 0) {
    // With O_CREAT, ENOENT can't simply mean that the file is absent, so it is reported like other
    // errors.
    if (errno == ENOENT && !(flags & O_CREAT)) {
      opening.status = SettingsFileStatus::Missing;
    } else {
      complain(what, path, std::strerror(errno));
    }
    return opening;
  }
  struct stat info {};
  // The check is made on the open descriptor, not on the path, so it concerns the very file that
  // later reads and writes use.
  if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
    complain(what, path, "not a regular file");
    ::close(fd);
    return opening;
  }
  // A regular file never blocks; later reads and writes go as usual.
  ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  opening.status = SettingsFileStatus::Opened;
  opening.fd = fd;
  return opening;
}

SettingsFileText readSettingsFile(const std::string& path, std::size_t maxBytes, const char* what) {
  SettingsFileText result;
  const SettingsFileOpening opening = openSettingsFile(path, O_RDONLY, what);
  result.status = opening.status;
  if (opening.status != SettingsFileStatus::Opened) return result;
  char chunk[4096];
  for (;;) {
    const ssize_t n = ::read(opening.fd, chunk, sizeof chunk);
    // A signal interrupted the read before it got any data; the loop tries again.
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      complain(what, path, std::strerror(errno));
      result.status = SettingsFileStatus::Refused;
      break;
    }
    if (n == 0) break;
    // Counted before appending, from bytes really read, so the text stays within the limit even if
    // the file grows meanwhile. A file of exactly maxBytes passes.
    if (result.text.size() + static_cast<std::size_t>(n) > maxBytes) {
      complain(what, path, ("larger than " + std::to_string(maxBytes) + " bytes").c_str());
      result.status = SettingsFileStatus::Refused;
      break;
    }
    result.text.append(chunk, static_cast<std::size_t>(n));
  }
  ::close(opening.fd);
  // A partly read text is dropped, so a refused file comes with empty text.
  if (result.status != SettingsFileStatus::Opened) result.text.clear();
  return result;
}

}  // namespace plyrlink
