#include "ReceivedFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <vector>

namespace plyr {

ReceivedFile::ReceivedFile(std::filesystem::path target) : target_(std::move(target)) {}

ReceivedFile::~ReceivedFile() {
  if (!part_.empty() && !committed_) ::unlink(part_.c_str());
}

bool ReceivedFile::open() {
  std::filesystem::path folder = target_.parent_path();
  if (folder.empty()) folder = ".";
  const std::string pattern =
      (folder / ("." + target_.filename().string() + ".part-XXXXXX")).string();
  std::vector<char> name(pattern.begin(), pattern.end());
  name.push_back('\0');
  const int fd = ::mkstemp(name.data());
  if (fd < 0) return false;
  ::close(fd);
  part_ = name.data();
  return true;
}

void finishReceivedFile(const std::string& path, std::time_t modified) {
  const mode_t mask = ::umask(0);
  ::umask(mask);
  ::chmod(path.c_str(), 0666 & ~mask);
  if (modified != 0) {
    const struct timespec times[2] = {{modified, 0}, {modified, 0}};
    ::utimensat(AT_FDCWD, path.c_str(), times, 0);
  }
}

bool ReceivedFile::commit(std::time_t modified) {
  if (part_.empty()) return false;
  finishReceivedFile(part_, modified);
  if (std::rename(part_.c_str(), target_.c_str()) != 0) return false;
  committed_ = true;
  return true;
}

}  // namespace plyr
