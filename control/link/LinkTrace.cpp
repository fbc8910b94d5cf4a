/*
 * Appends one text line per transfer to an optional log. When no file could be opened, file_ stays
 * null and the logging calls return at once. Each line is flushed as soon as it is complete, so it
 * outlasts a crash of the process.
 */
#include "LinkTrace.h"

#include <fcntl.h>
#include <unistd.h>

#include "platform/SettingsFile.h"

namespace plyrlink {

namespace {
void writeHex(std::FILE* f, const uint8_t* data, size_t length) {
  static const char kDigits[] = "0123456789abcdef";
  char chunk[512];
  size_t used = 0;
  for (size_t i = 0; i < length; ++i) {
    chunk[used++] = kDigits[data[i] >> 4];
    chunk[used++] = kDigits[data[i] & 15];
    // The buffer size is even and digits go in by pairs, so it fills exactly, after 256 bytes of
    // data.
    if (used == sizeof chunk) {
      std::fwrite(chunk, 1, used, f);
      used = 0;
    }
  }
  std::fwrite(chunk, 1, used, f);
}
}  // namespace

LinkTrace::LinkTrace(const std::string& path, Clock& clock) : clock_(clock) {
  if (path.empty()) return;
  const SettingsFileOpening opening =
      openSettingsFile(path, O_WRONLY | O_APPEND | O_CREAT, "transfer log");
  if (opening.status != SettingsFileStatus::Opened) return;
  file_ = ::fdopen(opening.fd, "a");
  // fdopen takes over the descriptor only when it succeeds; otherwise it must be closed here or it
  // would leak.
  if (!file_) ::close(opening.fd);
}

LinkTrace::~LinkTrace() {
  if (file_) std::fclose(file_);
}

void LinkTrace::bytes(char direction, const uint8_t* data, size_t length) {
  if (!file_) return;
  std::fprintf(file_, "%u %c %zu ", clock_.nowMs(), direction, length);
  writeHex(file_, data, length);
  std::fputc('\n', file_);
  std::fflush(file_);
}

void LinkTrace::request(uint32_t code, const uint8_t record[6], bool ok, uint8_t status) {
  if (!file_) return;
  std::fprintf(file_, "%u ! 6 ", clock_.nowMs());
  writeHex(file_, record, 6);
  if (ok)
    std::fprintf(file_, " req=%06x status=%02x\n", code, status);
  else
    std::fprintf(file_, " req=%06x status=--\n", code);
  std::fflush(file_);
}

}  // namespace plyrlink
