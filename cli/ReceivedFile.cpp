#include "ReceivedFile.h"

#include <dirent.h>
#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "PartFolderCleanup.h"
#include "platform/Leftovers.h"
#include "platform/PcFileName.h"

namespace plyr {

namespace {
const std::string kPartLead = ".part-";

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
// A link in a sticky folder that anyone may write (/tmp), owned neither by this user nor by the
// folder's owner: the kernel refuses to follow such a link when asked to open through it, and
// the path is resolved here by hand, so the same rule is applied here.
bool foreignLinkInSharedFolder(const std::filesystem::path& link) {
  std::filesystem::path folder = link.parent_path();
  if (folder.empty()) folder = ".";
  struct stat linkStat {
  }, folderStat{};
  if (::lstat(link.c_str(), &linkStat) != 0 || ::stat(folder.c_str(), &folderStat) != 0)
    return false;
  const bool shared = (folderStat.st_mode & S_ISVTX) && (folderStat.st_mode & S_IWOTH);
  return shared && linkStat.st_uid != ::geteuid() && linkStat.st_uid != folderStat.st_uid;
}
}  // namespace

ReceivedFile::ReceivedFile(std::filesystem::path target) : target_(std::move(target)) {}

ReceivedFile::~ReceivedFile() { removeFolder(); }

// What is at the target, following links as cp does, decides: nothing or a regular file is
// received beside it (beside a link's file, so the link stays), a device or a FIFO is written
// into through the name given (which also reaches /dev/stdout's pipe), anything else is refused.
bool ReceivedFile::resolveTarget() {
  std::error_code error;
  const bool link = std::filesystem::is_symlink(std::filesystem::symlink_status(target_, error));
  if (link && foreignLinkInSharedFolder(target_)) {
    refusal_ = target_.string() +
               " is another user's link in a shared folder; it is not followed, as the system "
               "would not follow it for cp";
    return false;
  }
  struct stat st {};
  if (::stat(target_.c_str(), &st) != 0) {
    if (!link) return true;
    refusal_ = target_.string() + " is a link that leads nowhere; nothing is written through it";
    return false;
  }
  if (S_ISSOCK(st.st_mode) || S_ISDIR(st.st_mode)) {
    refusal_ = target_.string() + " is " + (S_ISDIR(st.st_mode) ? "a folder" : "a socket") +
               ", not a file plyr can write";
    return false;
  }
  if (!S_ISREG(st.st_mode)) {
    intoNode_ = true;
    return true;
  }
  if (link) {
    const std::filesystem::path destination = std::filesystem::canonical(target_, error);
    if (error) {
      refusal_ = target_.string() + " is a link plyr cannot follow";
      return false;
    }
    target_ = destination;
  }
  return true;
}

bool ReceivedFile::open() {
  if (!resolveTarget()) return false;
  const std::string name = target_.filename().string();
  if (name.empty()) return false;
  std::filesystem::path targetFolder = target_.parent_path();
  if (targetFolder.empty()) targetFolder = ".";
  targetFolder_ = plyrlink::FileHandle::openFolder(targetFolder.string());
  if (!targetFolder_.isOpen()) return false;
  std::filesystem::path parent = targetFolder;
  if (intoNode_) {
    const char* temporary = std::getenv("TMPDIR");
    parent = temporary && *temporary ? temporary : "/tmp";
  }
  parent_ = plyrlink::FileHandle::openFolder(parent.string());
  if (!parent_.isOpen()) return false;
  plyrlink::removeLeftovers(parent, kPartLead, false);
  // The folder's name fits a folder entry however long the target's name is.
  const std::string suffix = kPartLead + plyrlink::ownerTag() + "XXXXXX";
  const size_t kept = plyrlink::kMaxPcFileNameBytes - 1 - suffix.size();
  const std::string pattern = (parent / ("." + name.substr(0, kept) + suffix)).string();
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
  cleanupSlot_ =
      PartFolderCleanup::add(parent_.descriptor(), folder_.descriptor(), folderName_.c_str());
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

bool ReceivedFile::moveOut(const std::string& name, const std::string& as, std::time_t modified) {
  if (!folder_.isOpen()) return false;
  plyrlink::FileHandle file(
      ::openat(folder_.descriptor(), name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
  struct stat st {};
  if (!file.isOpen() || ::fstat(file.descriptor(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
  // What is there now decides, whatever it was when the folder was made.
  struct stat there {};
  if (::fstatat(targetFolder_.descriptor(), as.c_str(), &there, AT_SYMLINK_NOFOLLOW) == 0 &&
      !S_ISREG(there.st_mode))
    return writeInto(file, as);
  if (modified != 0) {
    const struct timespec times[2] = {{modified, 0}, {modified, 0}};
    ::futimens(file.descriptor(), times);
  }
  return ::renameat(folder_.descriptor(), name.c_str(), targetFolder_.descriptor(), as.c_str()) ==
         0;
}

// Writes the file into what the name leads to, as cp does with a device, a FIFO or a link: the
// node stays what it is.
bool ReceivedFile::writeInto(plyrlink::FileHandle& file, const std::string& as) {
  plyrlink::FileHandle node(
      ::openat(targetFolder_.descriptor(), as.c_str(), O_WRONLY | O_TRUNC | O_NOCTTY | O_CLOEXEC));
  if (!node.isOpen()) return false;
  uint8_t buffer[64 * 1024];
  for (;;) {
    const ssize_t got = file.read(buffer, sizeof buffer);
    if (got < 0) return false;
    if (got == 0) return node.close();
    if (!node.writeAll(buffer, static_cast<size_t>(got))) return false;
  }
}

bool ReceivedFile::commit(std::time_t modified) {
  const std::string name = target_.filename().string();
  return moveOut(name, name, modified);
}

void ReceivedFile::removeFolder() {
  if (folderName_.empty()) return;
  PartFolderCleanup::remove(cleanupSlot_);
  cleanupSlot_ = -1;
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
