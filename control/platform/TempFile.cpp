/*
 * Creates uniquely named files, and either renames them onto a target or deletes them. Both public
 * makers go through create(), which holds the folder open and records the new file's device and
 * inode. Later renames and deletions work relative to that folder descriptor and first check that
 * the name still leads to the recorded inode. A non-empty name_ marks a file that this object
 * still has to remove.
 */
#include "TempFile.h"

#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <utility>

namespace plyrlink {

namespace {
constexpr char kPrefix[] = "~!~";
constexpr char kHiddenPrefix[] = ".~!~";
constexpr char kNameCharacters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
constexpr size_t kRandomCharacters = 6;
constexpr int kNameAttempts = 100;

std::string randomSuffix() {
  unsigned char bytes[kRandomCharacters] = {};
  if (::getrandom(bytes, sizeof bytes, 0) != static_cast<ssize_t>(sizeof bytes)) {
    for (unsigned char& b : bytes) b = static_cast<unsigned char>(std::rand());
  }
  std::string suffix;
  // sizeof counts the terminating zero, hence the minus 1: 62 characters remain, and a byte of 65
  // gives index 3, 'D'.
  for (unsigned char b : bytes) suffix += kNameCharacters[b % (sizeof kNameCharacters - 1)];
  return suffix;
}
}  // namespace

std::string temporaryDirectory() {
  const char* dir = std::getenv("TMPDIR");
  return dir && *dir ? dir : "/tmp";
}

TempFile::~TempFile() { remove(); }

// name_ is exchanged rather than moved because a moved-from string has no guaranteed content; left
// filled, it would make the source's destructor act on a file it no longer owns.
TempFile::TempFile(TempFile&& other) noexcept
    : folder_(std::move(other.folder_)),
      file_(std::move(other.file_)),
      folderPath_(std::move(other.folderPath_)),
      name_(std::exchange(other.name_, {})),
      target_(std::move(other.target_)),
      device_(other.device_),
      inode_(other.inode_) {}

TempFile& TempFile::operator=(TempFile&& other) noexcept {
  if (this != &other) {
    // The file held so far is removed first, while folder_ still refers to its folder.
    remove();
    folder_ = std::move(other.folder_);
    file_ = std::move(other.file_);
    folderPath_ = std::move(other.folderPath_);
    name_ = std::exchange(other.name_, {});
    target_ = std::move(other.target_);
    device_ = other.device_;
    inode_ = other.inode_;
  }
  return *this;
}

TempFile TempFile::create(const std::string& folder, const std::string& prefix, mode_t mode) {
  TempFile temp;
  temp.folder_ = FileHandle::openFolder(folder);
  if (!temp.folder_.isOpen()) return temp;
  for (int attempt = 0; attempt < kNameAttempts; ++attempt) {
    const std::string name = prefix + randomSuffix();
    // O_EXCL makes a new file or fails; it never opens a link or a file already there.
    const int fd = ::openat(temp.folder_.descriptor(), name.c_str(),
                            O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
    // Only a taken name is worth another try with a new suffix; other errors end the loop.
    if (fd < 0 && errno == EEXIST) continue;
    if (fd < 0) break;
    temp.file_ = FileHandle(fd);
    struct stat st {};
    // Without its device and inode the file could not be recognised later by nameLeadsToFile(), so
    // it is deleted here at once.
    if (::fstat(fd, &st) != 0) {
      ::unlinkat(temp.folder_.descriptor(), name.c_str(), 0);
      temp.file_ = FileHandle();
      break;
    }
    temp.name_ = name;
    temp.folderPath_ = folder;
    temp.device_ = st.st_dev;
    temp.inode_ = st.st_ino;
    return temp;
  }
  return TempFile();
}

TempFile TempFile::besideTarget(const std::string& target) {
  const std::filesystem::path path(target);
  const std::string name = path.filename().string();
  if (name.empty() || name == "." || name == "..") return TempFile();
  // A bare "song.mp3" has no parent path and gets the current folder.
  const std::string folder = path.has_parent_path() ? path.parent_path().string() : ".";
  TempFile temp = create(folder, kHiddenPrefix, 0666);
  if (temp.isOpen()) temp.target_ = name;
  return temp;
}

TempFile TempFile::inTemporaryFolder() { return create(temporaryDirectory(), kPrefix, 0600); }

std::string TempFile::path() const {
  if (name_.empty()) return {};
  // A folder that already ends in a slash, such as "/", gets no second one.
  return folderPath_.back() == '/' ? folderPath_ + name_ : folderPath_ + '/' + name_;
}

std::string TempFile::reopenPath() const {
  const std::string viaDescriptor = file_.pathThroughDescriptor();
  return viaDescriptor.empty() ? path() : viaDescriptor;
}

bool TempFile::close() {
  if (!file_.isOpen()) return !name_.empty();
  const bool stored = file_.sync();
  // The handle is closed first in this expression, so that happens even when the sync failed.
  return file_.close() && stored;
}

bool TempFile::commit() {
  // The order matters: the data is stored before the rename, so the target's name can't lead to an
  // incomplete file, and the identity check comes last, right before the name is used.
  if (name_.empty() || target_.empty() || !close() || !nameLeadsToFile()) return false;
  const int folder = folder_.descriptor();
  // On failure name_ is kept, so the destructor still removes the temporary file.
  if (::renameat(folder, name_.c_str(), folder, target_.c_str()) != 0) return false;
  name_.clear();
  return true;
}

bool TempFile::nameLeadsToFile() const {
  struct stat st {};
  // A symbolic link put in place of the file is examined itself, not followed, so its inode
  // differs and the check fails.
  return ::fstatat(folder_.descriptor(), name_.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 &&
         st.st_dev == device_ && st.st_ino == inode_;
}

void TempFile::remove() {
  file_.close();
  // A name that no longer leads to this file belongs to someone else now.
  if (!name_.empty() && nameLeadsToFile()) ::unlinkat(folder_.descriptor(), name_.c_str(), 0);
  name_.clear();
}

}  // namespace plyrlink
