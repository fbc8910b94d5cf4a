#include "PlayerFolder.h"

#include <fcntl.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

#include "MountPaths.h"
#include "PlayerNameCheck.h"
#include "platform/CodePage.h"

namespace plyr::mount {

namespace {
bool isDotEntry(const ListedEntry& e) { return e.longName == "." || e.longName == ".."; }

const std::string& shownName(const ListedEntry& e) {
  return e.longName.empty() ? e.shortName : e.longName;
}

Attributes attributesOf(const ListedEntry& e) {
  return {e.directory, e.directory ? 0 : e.size, e.modified()};
}

// FAT keeps times to two seconds: a date the player already holds needs no new send.
bool sameFatTime(std::time_t a, std::time_t b) { return a / 2 == b / 2; }

// The player's path of a file sent into dir: the bare name in the root.
std::string targetOf(const std::string& path) {
  const std::string dir = parentOf(path);
  return dir == "/" ? leafOf(path) : playerPathOf(dir) + "\\" + leafOf(path);
}
}  // namespace

const ListedEntry* PlayerFolder::Directory::find(const std::string& name) const {
  for (const ListedEntry& e : entries)
    if (shownName(e) == name) return &e;
  for (const ListedEntry& e : entries)
    if (strcasecmp(e.longName.c_str(), name.c_str()) == 0 ||
        strcasecmp(e.shortName.c_str(), name.c_str()) == 0)
      return &e;
  return nullptr;
}

PlayerFolder::PlayerFolder(ControlClient& control, const ConsoleNotifications& console,
                           const MemoryOption& memory, std::filesystem::path copies, bool readOnly,
                           Log log)
    : control_(control),
      console_(console),
      memory_(memory),
      listing_(control_, memory_),
      copies_(std::move(copies)),
      readOnly_(readOnly),
      log_(std::move(log)) {}

PlayerFolder::~PlayerFolder() {
  for (auto& [path, copy] : files_) closeFile(copy);
}

const PlayerFolder::Directory* PlayerFolder::directory(const std::string& path) {
  if (const auto cached = directories_.find(path); cached != directories_.end())
    return &cached->second;
  if (path != "/") {
    const ListedEntry* self = find(path);
    if (!self || !self->directory) return nullptr;
  }
  if (!listing_.list(playerPathOf(path))) return nullptr;
  controlListed_ = path;
  Directory listed;
  const int32_t count = listing_.count();
  for (int32_t i = 0; i < count; ++i) {
    ListedEntry e = listing_.entry(i);
    if (!isDotEntry(e)) listed.entries.push_back(std::move(e));
  }
  listed.freeSpace = listing_.freeSpace();
  space_ = std::make_pair(listed.freeSpace, listing_.totalSpace());
  return &directories_.insert_or_assign(path, std::move(listed)).first->second;
}

const ListedEntry* PlayerFolder::find(const std::string& path) {
  if (path == "/") return nullptr;
  const Directory* parent = directory(parentOf(path));
  return parent ? parent->find(leafOf(path)) : nullptr;
}

bool PlayerFolder::listForControl(const std::string& dir) {
  if (controlListed_ == dir) return true;
  directories_.erase(dir);
  return directory(dir) != nullptr;
}

void PlayerFolder::changed(const std::string& dir) {
  directories_.erase(dir);
  controlListed_.clear();
  lastChanged_ = dir;
  space_.reset();
}

void PlayerFolder::reconnect() {
  control_.callBool("Disconnect");
  if (!control_.callBool("Connect")) log_("the player no longer answers");
  controlListed_.clear();
}

int PlayerFolder::nameRefused(const std::string& name) {
  std::string problem = playerNameProblem(name);
  if (problem.empty() && plyrlink::toUtf8(plyrlink::fromUtf8(name)) != name)
    problem = "the name holds characters the player's code page cannot store";
  if (problem.empty()) return 0;
  log_("cannot store " + name + " on the player: " + problem);
  return -EINVAL;
}

int PlayerFolder::attributes(const std::string& path, Attributes& out) {
  if (path == "/") {
    out = {true, 0, 0};
    return 0;
  }
  if (const auto staged = files_.find(path);
      staged != files_.end() && (staged->second.opens > 0 || staged->second.dirty)) {
    struct stat info {};
    if (::fstat(staged->second.fd, &info) != 0) return -EIO;
    out = {false, static_cast<uint64_t>(info.st_size),
           staged->second.modified.value_or(info.st_mtime)};
    return 0;
  }
  const ListedEntry* e = find(path);
  if (!e) return -ENOENT;
  out = attributesOf(*e);
  return 0;
}

int PlayerFolder::entries(const std::string& path, std::vector<NamedAttributes>& out) {
  const Directory* listed = directory(path);
  if (!listed) return path == "/" ? -EIO : -ENOTDIR;
  for (const ListedEntry& e : listed->entries) out.push_back({shownName(e), attributesOf(e)});
  // Files being written that the player does not hold yet.
  for (const auto& [file, copy] : files_) {
    if (copy.onPlayer || copy.opens == 0 || parentOf(file) != path) continue;
    Attributes staged;
    if (attributes(file, staged) == 0) out.push_back({leafOf(file), staged});
  }
  return 0;
}

int PlayerFolder::space(uint64_t& freeBytes, uint64_t& totalBytes) {
  if (!space_) {
    directories_.erase(lastChanged_);
    if (!directory(lastChanged_) && !directory("/")) return -EIO;
  }
  freeBytes = space_->first;
  totalBytes = space_->second;
  return 0;
}

bool PlayerFolder::openFile(LocalCopy& copy) {
  if (copy.fd < 0) copy.fd = ::open(copy.file.c_str(), O_RDWR | O_CLOEXEC);
  return copy.fd >= 0;
}

void PlayerFolder::closeFile(LocalCopy& copy) {
  if (copy.fd >= 0) ::close(copy.fd);
  copy.fd = -1;
}

void PlayerFolder::forget(const std::string& path) {
  const auto found = files_.find(path);
  if (found == files_.end()) return;
  closeFile(found->second);
  std::error_code ignored;
  std::filesystem::remove(found->second.file, ignored);
  files_.erase(found);
}

PlayerFolder::LocalCopy& PlayerFolder::newCopy(const std::string& path) {
  forget(path);
  LocalCopy& copy = files_[path];
  copy.file = copies_ / std::to_string(nextCopy_++);
  return copy;
}

int PlayerFolder::receive(const std::string& path, const ListedEntry& entry, LocalCopy& copy) {
  // The control looks the name up in its list of the file's directory.
  if (!listForControl(parentOf(path))) return -EIO;
  if (!control_.callBool(memory_.member("CopyFrom"),
                         CallArgs().text(playerPathOf(path)).text(copy.file.string()))) {
    reconnect();
    log_("unable to receive " + path + " from the player");
    return -EIO;
  }
  copy.onPlayer = true;
  copy.listedSize = entry.size;
  copy.listedModified = entry.modified();
  return openFile(copy) ? 0 : -EIO;
}

int PlayerFolder::open(const std::string& path, int flags, uint64_t& handle) {
  const bool writing = (flags & O_ACCMODE) != O_RDONLY || (flags & O_TRUNC);
  if (writing && readOnly_) return -EROFS;
  auto known = files_.find(path);
  if (known == files_.end() || known->second.opens == 0) {
    const ListedEntry* e = find(path);
    if (!e) return -ENOENT;
    if (e->directory) return -EISDIR;
    const ListedEntry entry = *e;
    const bool current = known != files_.end() && known->second.onPlayer &&
                         known->second.listedSize == entry.size &&
                         known->second.listedModified == entry.modified();
    if (current && !(flags & O_TRUNC)) {
      if (!openFile(known->second)) return -EIO;
    } else {
      LocalCopy& copy = newCopy(path);
      if (flags & O_TRUNC) {
        const int fd = ::open(copy.file.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd < 0) return -EIO;
        copy.fd = fd;
        copy.onPlayer = true;
        copy.dirty = true;
      } else if (const int received = receive(path, entry, copy); received != 0) {
        forget(path);
        return received;
      }
    }
    known = files_.find(path);
  } else if ((flags & O_TRUNC) && ::ftruncate(known->second.fd, 0) == 0) {
    known->second.dirty = true;
  }
  ++known->second.opens;
  handle = nextHandle_++;
  handles_[handle] = path;
  return 0;
}

int PlayerFolder::create(const std::string& path, uint64_t& handle) {
  if (readOnly_) return -EROFS;
  if (const int refused = nameRefused(leafOf(path))) return refused;
  if (const auto open = files_.find(path); open != files_.end() && open->second.opens > 0)
    return -EBUSY;  // one writer at a time
  const ListedEntry* existing = find(path);
  if (existing && existing->directory) return -EISDIR;
  const bool onPlayer = existing != nullptr;
  LocalCopy& copy = newCopy(path);
  copy.fd = ::open(copy.file.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (copy.fd < 0) {
    forget(path);
    return -EIO;
  }
  copy.onPlayer = onPlayer;
  copy.dirty = true;
  copy.opens = 1;
  handle = nextHandle_++;
  handles_[handle] = path;
  return 0;
}

int PlayerFolder::read(uint64_t handle, char* buffer, size_t size, off_t offset) {
  const auto path = handles_.find(handle);
  if (path == handles_.end()) return -EBADF;
  const ssize_t got = ::pread(files_[path->second].fd, buffer, size, offset);
  return got < 0 ? -errno : static_cast<int>(got);
}

int PlayerFolder::write(uint64_t handle, const char* data, size_t size, off_t offset) {
  const auto path = handles_.find(handle);
  if (path == handles_.end()) return -EBADF;
  LocalCopy& copy = files_[path->second];
  const ssize_t put = ::pwrite(copy.fd, data, size, offset);
  if (put < 0) return -errno;
  copy.dirty = true;
  return static_cast<int>(put);
}

int PlayerFolder::truncate(const std::string& path, off_t size) {
  if (readOnly_) return -EROFS;
  if (const auto open = files_.find(path); open != files_.end() && open->second.opens > 0) {
    if (::ftruncate(open->second.fd, size) != 0) return -errno;
    open->second.dirty = true;
    return 0;
  }
  uint64_t handle = 0;
  if (const int opened = open(path, size == 0 ? O_RDWR | O_TRUNC : O_RDWR, handle)) return opened;
  LocalCopy& copy = files_[path];
  int result = ::ftruncate(copy.fd, size) == 0 ? 0 : -errno;
  copy.dirty = true;
  if (result == 0) result = flush(handle);
  release(handle);
  return result;
}

int PlayerFolder::flush(uint64_t handle) {
  const auto path = handles_.find(handle);
  if (path == handles_.end()) return -EBADF;
  LocalCopy& copy = files_[path->second];
  if (!copy.dirty || copy.opens > 1) return 0;
  // A shell closes a file it made before writing into a copy of the descriptor; the player
  // holds no empty files, so an empty one waits for its release.
  struct stat info {};
  if (::fstat(copy.fd, &info) == 0 && info.st_size == 0) return 0;
  const int sent = send(path->second, copy);
  // A file that could not be sent is not kept: the writer was told, and the player holds none.
  if (sent != 0) copy.onPlayer = false;
  copy.dirty = false;
  return sent;
}

int PlayerFolder::release(uint64_t handle) {
  const auto found = handles_.find(handle);
  if (found == handles_.end()) return -EBADF;
  const std::string path = found->second;
  handles_.erase(found);
  LocalCopy& copy = files_[path];
  if (--copy.opens > 0) return 0;
  if (copy.dirty && send(path, copy) != 0) copy.onPlayer = false;
  copy.dirty = false;
  closeFile(copy);
  if (!copy.onPlayer) forget(path);
  return 0;
}

int PlayerFolder::setModified(const std::string& path, std::time_t modified) {
  if (readOnly_) return -EROFS;
  if (const auto open = files_.find(path); open != files_.end() && open->second.opens > 0) {
    open->second.modified = modified;
    return 0;
  }
  const ListedEntry* e = find(path);
  if (!e) return -ENOENT;
  // The player keeps no dates of its own for directories.
  if (e->directory || sameFatTime(e->modified(), modified)) return 0;
  uint64_t handle = 0;
  if (const int opened = open(path, O_RDWR, handle)) return opened;
  LocalCopy& copy = files_[path];
  copy.modified = modified;
  copy.dirty = true;
  const int result = flush(handle);
  release(handle);
  return result;
}

void PlayerFolder::removePartial(const std::string& path) {
  const std::string dir = parentOf(path);
  directories_.erase(dir);
  const Directory* listed = directory(dir);
  if (!listed || !listed->find(leafOf(path))) return;
  if (!changeMember("DeleteFileIn", CallArgs().text(playerPathOf(path))))
    log_("unable to remove the part of " + path + " the player holds");
  changed(dir);
}

int PlayerFolder::send(const std::string& path, LocalCopy& copy) {
  if (readOnly_) return -EROFS;
  const std::string dir = parentOf(path);
  if (copy.modified) {
    const struct timespec times[2] = {{*copy.modified, 0}, {*copy.modified, 0}};
    ::futimens(copy.fd, times);
  }
  struct stat info {};
  if (::fstat(copy.fd, &info) != 0) return -EIO;
  const auto size = static_cast<uint64_t>(info.st_size);
  if (size == 0) {
    log_("not sent: " + path + " is empty, and the player holds no empty files");
    return -EINVAL;
  }
  // A fresh listing: the control checks the name against it, and it gives the free space.
  directories_.erase(dir);
  const Directory* listed = directory(dir);
  if (!listed) return -EIO;
  const ListedEntry* existing = listed->find(leafOf(path));
  if (existing && existing->directory) return -EISDIR;
  const uint64_t room = listed->freeSpace + (existing ? existing->size : 0);
  if (size > room) {
    log_("no room for " + path + " (" + std::to_string(size) + " bytes; " + std::to_string(room) +
         " free)");
    return -ENOSPC;
  }
  if (existing) {
    if (!changeMember("DeleteFileIn", CallArgs().text(playerPathOf(path)))) {
      log_("unable to replace " + path + " on the player");
      return refusedChange();
    }
    changed(dir);
    if (!listForControl(dir)) return -EIO;
  }
  const bool sent = control_.callBool(memory_.member("CopyTo"),
                                      CallArgs().text(copy.file.string()).text(targetOf(path)));
  changed(dir);
  if (!sent) {
    const int refused = refusedChange();
    reconnect();
    removePartial(path);
    log_("unable to send " + path + " to the player");
    return refused;
  }
  const ListedEntry* stored = find(path);
  if (!stored) {
    log_("the player does not list " + path + " after it was sent");
    return -EIO;
  }
  copy.onPlayer = true;
  copy.listedSize = stored->size;
  copy.listedModified = stored->modified();
  copy.modified.reset();
  return 0;
}

int PlayerFolder::refusedChange() {
  constexpr int kWriteProtected = 103;  // the control's code for a write-protected card
  if (console_.lastError() != kWriteProtected) return -EIO;
  if (!readOnly_) log_("the card is write-protected: the folder is read-only from now on");
  readOnly_ = true;
  return -EROFS;
}

bool PlayerFolder::changeMember(const std::string& verb, CallArgs args) {
  return control_.callBool(memory_.member(verb), std::move(args));
}

int PlayerFolder::remove(const std::string& path) {
  if (readOnly_) return -EROFS;
  const ListedEntry* e = find(path);
  if (!e) return -ENOENT;
  if (e->directory) return -EISDIR;
  const std::string dir = parentOf(path);
  if (!listForControl(dir)) return -EIO;
  const bool removed = changeMember("DeleteFileIn", CallArgs().text(playerPathOf(path)));
  changed(dir);
  if (!removed) {
    const int refused = refusedChange();
    reconnect();
    return refused;
  }
  if (const auto open = files_.find(path); open != files_.end() && open->second.opens > 0)
    open->second.onPlayer = false;
  else
    forget(path);
  return 0;
}

// The player renames a file only within its directory and keeps its extension; anything else
// is EXDEV, on which mv and rsync copy the file and remove the old one.
int PlayerFolder::rename(const std::string& from, const std::string& to) {
  if (readOnly_) return -EROFS;
  const std::string dir = parentOf(from), newName = leafOf(to);
  if (dir != parentOf(to)) return -EXDEV;
  const ListedEntry* e = find(from);
  if (!e) return files_.count(from) ? -EBUSY : -ENOENT;
  if (!e->directory && extensionOf(leafOf(from)) != extensionOf(newName)) return -EXDEV;
  if (const int refused = nameRefused(newName)) return refused;
  const bool directory = e->directory;
  const ListedEntry* target = find(to);
  if (target && target != e) {
    if (directory || target->directory) return -EEXIST;
    if (const int removed = remove(to)) return removed;
  }
  if (!listForControl(dir)) return -EIO;
  const bool renamed = changeMember("RenameIn", CallArgs().text(playerPathOf(from)).text(newName));
  changed(dir);
  if (!renamed) {
    const int refused = refusedChange();
    reconnect();
    return refused;
  }
  if (directory) {
    directories_.clear();
  } else if (auto copy = files_.extract(from)) {
    forget(to);
    copy.key() = to;
    files_.insert(std::move(copy));
    for (auto& [handle, path] : handles_)
      if (path == from) path = to;
  }
  return 0;
}

int PlayerFolder::makeDirectory(const std::string& path) {
  if (readOnly_) return -EROFS;
  if (const int refused = nameRefused(leafOf(path))) return refused;
  if (find(path)) return -EEXIST;
  const std::string dir = parentOf(path);
  if (!listForControl(dir)) return -EIO;
  const bool made = changeMember("MakeDirIn", CallArgs().text(playerPathOf(path)));
  changed(dir);
  // The directory members connect afresh and close the link when they end.
  reconnect();
  if (made) return 0;
  log_("the player made no directory " + path + " (not every model keeps directories)");
  return -EPERM;
}

int PlayerFolder::removeDirectory(const std::string& path) {
  if (readOnly_) return -EROFS;
  const Directory* listed = directory(path);
  if (!listed) return find(path) ? -ENOTDIR : -ENOENT;
  if (!listed->entries.empty()) return -ENOTEMPTY;
  const std::string dir = parentOf(path);
  if (!listForControl(dir)) return -EIO;
  const bool removed = changeMember("RemoveDirIn", CallArgs().text(playerPathOf(path)));
  changed(dir);
  directories_.erase(path);
  reconnect();
  return removed ? 0 : -EIO;
}

}  // namespace plyr::mount
