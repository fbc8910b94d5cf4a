#include "ReceivedFile.h"

#include <dirent.h>
#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <vector>

#include "platform/PcFileName.h"

namespace plyr {

namespace {
constexpr char kPartSuffix[] = ".part-XXXXXX";

// The names in an open folder, without "." and "..".
std::vector<std::string> entriesOf(const plyrlink::FileHandle& folder) {
  std::vector<std::string> names;
  const int fd = ::dup(folder.descriptor());
  if (fd < 0) return names;
  DIR* dir = ::fdopendir(fd);
  if (dir == nullptr) {
    ::close(fd);
    return names;
  }
  ::rewinddir(dir);
  while (const dirent* entry = ::readdir(dir)) {
    if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0)
      names.emplace_back(entry->d_name);
  }
  ::closedir(dir);
  return names;
}
}  // namespace

ReceivedFile::ReceivedFile(std::filesystem::path target) : target_(std::move(target)) {}

ReceivedFile::~ReceivedFile() { removeFolder(); }

bool ReceivedFile::open() {
  const std::string name = target_.filename().string();
  if (name.empty()) return false;
  std::filesystem::path parent = target_.parent_path();
  if (parent.empty()) parent = ".";
  parent_ = plyrlink::FileHandle::openFolder(parent.string());
  if (!parent_.isOpen()) return false;
  // The folder's name fits a folder entry however long the target's name is.
  const size_t kept = plyrlink::kMaxPcFileNameBytes - 1 - (sizeof kPartSuffix - 1);
  const std::string pattern = (parent / ("." + name.substr(0, kept) + kPartSuffix)).string();
  std::vector<char> made(pattern.begin(), pattern.end());
  made.push_back('\0');
  if (::mkdtemp(made.data()) == nullptr) return false;
  const std::string folderName = std::filesystem::path(made.data()).filename().string();

  // Only a private folder of this user's own, reached without following a link, is taken.
  folder_ = plyrlink::FileHandle(::openat(parent_.descriptor(), folderName.c_str(),
                                          O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  struct stat st {};
  if (!folder_.isOpen() || ::fstat(folder_.descriptor(), &st) != 0 || st.st_uid != ::geteuid() ||
      (st.st_mode & 0077) != 0)
    return false;
  folderName_ = folderName;
  folderDevice_ = st.st_dev;
  folderInode_ = st.st_ino;
  const std::string viaDescriptor = folder_.pathThroughDescriptor();
  const std::filesystem::path reached =
      viaDescriptor.empty() ? parent / folderName : std::filesystem::path(viaDescriptor);
  part_ = (reached / name).string();
  return true;
}

std::string ReceivedFile::onlyFile() const {
  if (!folder_.isOpen()) return {};
  const std::vector<std::string> names = entriesOf(folder_);
  struct stat st {};
  if (names.size() != 1 ||
      ::fstatat(folder_.descriptor(), names[0].c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 ||
      !S_ISREG(st.st_mode))
    return {};
  return names[0];
}

bool ReceivedFile::moveOut(const std::string& name, std::time_t modified) {
  if (!folder_.isOpen()) return false;
  plyrlink::FileHandle file(
      ::openat(folder_.descriptor(), name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
  struct stat st {};
  if (!file.isOpen() || ::fstat(file.descriptor(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
  if (modified != 0) {
    const struct timespec times[2] = {{modified, 0}, {modified, 0}};
    ::futimens(file.descriptor(), times);
  }
  return ::renameat(folder_.descriptor(), name.c_str(), parent_.descriptor(), name.c_str()) == 0;
}

bool ReceivedFile::commit(std::time_t modified) {
  return moveOut(target_.filename().string(), modified);
}

void ReceivedFile::removeFolder() {
  if (folderName_.empty()) return;
  for (const std::string& name : entriesOf(folder_)) {
    if (::unlinkat(folder_.descriptor(), name.c_str(), 0) != 0)
      ::unlinkat(folder_.descriptor(), name.c_str(), AT_REMOVEDIR);
  }
  // The folder's name may lead somewhere else by now; only the folder itself is removed.
  struct stat st {};
  if (::fstatat(parent_.descriptor(), folderName_.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 &&
      st.st_dev == folderDevice_ && st.st_ino == folderInode_)
    ::unlinkat(parent_.descriptor(), folderName_.c_str(), AT_REMOVEDIR);
  folderName_.clear();
}

}  // namespace plyr
