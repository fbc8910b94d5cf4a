/*
 * Answers the mount's file calls from local copies of the player's files. open receives a file
 * into a copy, read and write work on that copy, and flush or the last release passes changed
 * content to settle, which sends it or, if it is empty, removes the player's file. Handles lead to
 * paths and paths to copies, so a rename has to move both. The calls expect one caller at a time;
 * only the snapshot has a lock of its own here, so that it can be read while another call holds
 * the player.
 */
#include "PlayerFolder.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

namespace plyr::mount {

namespace {
// FAT keeps times to two seconds: a date the player already holds needs no new send.
bool sameFatTime(std::time_t a, std::time_t b) { return a / 2 == b / 2; }

// The temporary files of rsync and editors, renamed once written.
bool heldBack(const PlayerPath& path) { return path.leaf().starts_with('.'); }

// A failed fstat gives -1 and not 0, so that settle does not take it for an emptied file and
// remove the one on the player.
off_t sizeOf(int fd) {
  struct stat info {};
  return ::fstat(fd, &info) == 0 ? info.st_size : -1;
}
}  // namespace

PlayerFolder::PlayerFolder(ControlSession& session, plyrlink::Memory memory,
                           std::filesystem::path copies, bool readOnly, Log log)
    : files_(session, memory),
      copies_(std::move(copies)),
      readOnly_(readOnly),
      log_(std::move(log)) {}

// Only closes descriptors and sends nothing: finish has to run before, while the session is still
// open.
PlayerFolder::~PlayerFolder() {
  for (auto& [path, copy] : localCopies_) closeFile(copy);
}

// The pointer leads into localCopies_ and ends with a forget or newCopy of the same path, which is
// why open takes the pointer anew from newCopy.
PlayerFolder::LocalCopy* PlayerFolder::copyOf(const PlayerPath& path) {
  const auto found = localCopies_.find(path);
  return found == localCopies_.end() ? nullptr : &found->second;
}

// Logs the message and turns the result into the negative errno that libfuse expects. Once the
// card proves write-protected, readOnly_ stays set, and later changes are refused before they
// reach the player.
int PlayerFolder::failed(const FileResult& result) {
  log_(result.message);
  if (files_.writeProtected() && !readOnly_) {
    log_("the card is write-protected: the folder is read-only from now on");
    readOnly_ = true;
  }
  // Programs commonly repeat a call that ends with EINTR, so a stopped transfer is reported as
  // EIO.
  return result.error == EINTR ? -EIO : -result.error;
}

// Asked before a copy is made or renamed, so that the program hears of a bad name at once and not
// when the file is sent.
int PlayerFolder::nameRefused(const std::string& name) {
  const std::string problem = files_.nameProblem(name);
  if (problem.empty()) return 0;
  log_("cannot store " + name + " on the player: " + problem);
  return -EINVAL;
}

// Shows the exact time that was asked for while the player's rounded one still matches it. If 1001
// was sent and the player lists 1000, both halve to 500 and 1001 is shown, so a program that
// compares times sees no change.
Attributes PlayerFolder::listedAttributes(const PlayerPath& path, const ListedEntry& entry) {
  Attributes a{entry.directory, entry.directory ? 0 : entry.size, entry.modified()};
  if (const LocalCopy* copy = copyOf(path);
      copy && copy->sentModified && sameFatTime(*copy->sentModified, a.modified))
    a.modified = *copy->sentModified;
  return a;
}

int PlayerFolder::attributes(const std::string& mountPath, Attributes& out) {
  const PlayerPath path = PlayerPath::parse(mountPath);
  if (path.isRoot()) {
    out = {true, 0, 0};
    return 0;
  }
  // For a staged copy the local file gives the size, and a date set but not yet sent goes before
  // the file's own. A closed copy is looked up by name.
  if (LocalCopy* copy = copyOf(path); copy && staged(*copy)) {
    struct stat info {};
    if ((copy->fd >= 0 ? ::fstat(copy->fd, &info) : ::stat(copy->file.c_str(), &info)) != 0)
      return -EIO;
    out = {false, static_cast<uint64_t>(info.st_size), copy->modified.value_or(info.st_mtime)};
    return 0;
  }
  const ListedEntry* e = files_.directories().find(path);
  if (!e) return -ENOENT;
  out = listedAttributes(path, *e);
  return 0;
}

int PlayerFolder::entries(const std::string& mountPath, std::vector<NamedAttributes>& out) {
  const PlayerPath dir = PlayerPath::parse(mountPath);
  const DirectoryContents* listed = files_.directories().contents(dir);
  // The root is a directory for certain, so no contents there means that the listing failed.
  if (!listed) return dir.isRoot() ? -EIO : -ENOTDIR;
  const std::vector<ListedEntry> entries = listed->entries;
  for (const ListedEntry& e : entries) {
    const PlayerPath path = dir.child(e.name());
    // Staged files are left to the loop below, so that a name the player also lists appears once,
    // with the copy's size and date.
    if (const LocalCopy* copy = copyOf(path); copy && staged(*copy)) continue;
    out.push_back({e.name(), listedAttributes(path, e)});
  }
  // Files being written, held back or empty, as their copies show them.
  for (const auto& [path, copy] : localCopies_) {
    if (!staged(copy) || path.parent() != dir) continue;
    Attributes a;
    if (attributes(path.mountText(), a) == 0) out.push_back({path.leaf(), a});
  }
  return 0;
}

int PlayerFolder::space(uint64_t& freeBytes, uint64_t& totalBytes) {
  const auto space = files_.directories().space();
  if (!space) return -EIO;
  freeBytes = space->first;
  totalBytes = space->second;
  return 0;
}

// Does nothing when the copy is already open. Without O_CREAT, a copy whose file has gone fails
// here and does not come back empty.
bool PlayerFolder::openFile(LocalCopy& copy) {
  if (copy.fd < 0) copy.fd = ::open(copy.file.c_str(), O_RDWR | O_CLOEXEC);
  return copy.fd >= 0;
}

void PlayerFolder::closeFile(LocalCopy& copy) {
  if (copy.fd >= 0) ::close(copy.fd);
  copy.fd = -1;
}

// Drops the copy and its local file; the player's own file is not touched.
void PlayerFolder::forget(const PlayerPath& path) {
  const auto found = localCopies_.find(path);
  if (found == localCopies_.end()) return;
  closeFile(found->second);
  std::error_code ignored;
  std::filesystem::remove(found->second.file, ignored);
  localCopies_.erase(found);
}

// A running number names the local file, so the player's names never have to suit the local file
// system. The descriptor may be -1 on return: callers test it and forget the copy.
PlayerFolder::LocalCopy& PlayerFolder::newCopy(const PlayerPath& path) {
  forget(path);
  LocalCopy& copy = localCopies_[path];
  copy.file = copies_ / std::to_string(nextCopy_++);
  copy.fd = ::open(copy.file.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  return copy;
}

int PlayerFolder::receive(const PlayerPath& path, const ListedEntry& entry, LocalCopy& copy) {
  // The file is received by name, so the descriptor is closed first and opened again after, to
  // refer to the file that is there then.
  closeFile(copy);
  if (const FileResult got = files_.receive(path, copy.file.string()); !got) return failed(got);
  copy.onPlayer = true;
  // The listing's size and date are kept, not the local file's, because open compares them with a
  // later listing.
  copy.listedSize = entry.size;
  copy.listedModified = entry.modified();
  return openFile(copy) ? 0 : -EIO;
}

// A copy that is open or staged is used as it stands. A closed one is used again only while the
// listing still shows the size and date it was received or sent with: a copy listed at 5000 bytes
// is received anew once the player lists 5200.
int PlayerFolder::open(const std::string& mountPath, int flags, uint64_t& handle) {
  ++changes_;
  const PlayerPath path = PlayerPath::parse(mountPath);
  // O_TRUNC changes the file even when it is opened for reading only.
  const bool writing = (flags & O_ACCMODE) != O_RDONLY || (flags & O_TRUNC);
  if (writing && readOnly_) return -EROFS;
  LocalCopy* copy = copyOf(path);
  if (!copy || (copy->opens == 0 && !staged(*copy))) {
    const ListedEntry* e = files_.directories().find(path);
    if (!e) return -ENOENT;
    if (e->directory) return -EISDIR;
    // A copy of the entry, since e points into the directory cache and receive talks to the
    // player.
    const ListedEntry entry = *e;
    const bool current = copy && copy->onPlayer && copy->listedSize == entry.size &&
                         copy->listedModified == entry.modified();
    if (!current || (flags & O_TRUNC)) {
      copy = &newCopy(path);
      if (copy->fd < 0) {
        forget(path);
        return -EIO;
      }
      // The old content would be thrown away, so it is not received. onPlayer with dirty makes
      // settle remove the player's file if nothing is written.
      if (flags & O_TRUNC) {
        copy->onPlayer = true;
        copy->dirty = true;
      } else if (const int received = receive(path, entry, *copy); received != 0) {
        forget(path);
        return received;
      }
    } else if (!openFile(*copy)) {
      return -EIO;
    }
  } else {
    if (!openFile(*copy)) return -EIO;
    if ((flags & O_TRUNC) && ::ftruncate(copy->fd, 0) == 0) copy->dirty = true;
  }
  // The handles of a file share one copy and one descriptor; opens counts them, and the last
  // release closes it.
  ++copy->opens;
  handle = nextHandle_++;
  handles_[handle] = path;
  return 0;
}

int PlayerFolder::create(const std::string& mountPath, uint64_t& handle) {
  ++changes_;
  if (readOnly_) return -EROFS;
  const PlayerPath path = PlayerPath::parse(mountPath);
  if (const int refused = nameRefused(path.leaf())) return refused;
  if (LocalCopy* open = copyOf(path); open && open->opens > 0) return -EBUSY;  // one writer
  const ListedEntry* existing = files_.directories().find(path);
  if (existing && existing->directory) return -EISDIR;
  // Nothing is sent yet. Whether an older file has this name is noted, because settle must remove
  // that one if the new file stays empty.
  const bool onPlayer = existing != nullptr;
  LocalCopy& copy = newCopy(path);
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
  // pread takes its own offset, so handles that share the descriptor do not disturb each other.
  // The lookup expects a copy for each handle's path.
  const ssize_t got = ::pread(localCopies_[path->second].fd, buffer, size, offset);
  return got < 0 ? -errno : static_cast<int>(got);
}

int PlayerFolder::write(uint64_t handle, const char* data, size_t size, off_t offset) {
  ++changes_;
  const auto path = handles_.find(handle);
  if (path == handles_.end()) return -EBADF;
  LocalCopy& copy = localCopies_[path->second];
  const ssize_t put = ::pwrite(copy.fd, data, size, offset);
  if (put < 0) return -errno;
  // The player sees nothing of a write until flush or release; writing again after a flush marks
  // the copy for another send.
  copy.dirty = true;
  return static_cast<int>(put);
}

int PlayerFolder::truncate(const std::string& mountPath, off_t size) {
  ++changes_;
  if (readOnly_) return -EROFS;
  const PlayerPath path = PlayerPath::parse(mountPath);
  if (LocalCopy* open = copyOf(path); open && (open->opens > 0 || staged(*open))) {
    if (!openFile(*open) || ::ftruncate(open->fd, size) != 0) return -errno;
    open->dirty = true;
    // An open copy is sent by its own flush or release. A closed one has neither to come, so it is
    // settled here.
    if (open->opens > 0) return 0;
    const int settled = settle(path, *open);
    closeFile(*open);
    return settled;
  }
  uint64_t handle = 0;
  // Cutting to 0 needs no old content, so O_TRUNC spares the transfer; any other size has to
  // receive the file first.
  if (const int opened = open(mountPath, size == 0 ? O_RDWR | O_TRUNC : O_RDWR, handle))
    return opened;
  LocalCopy& copy = localCopies_[path];
  int result = ::ftruncate(copy.fd, size) == 0 ? 0 : -errno;
  copy.dirty = true;
  // flush is what reports a failed send. For size 0 it does nothing, and release removes the
  // player's file.
  if (result == 0) result = flush(handle);
  release(handle);
  return result;
}

// Brings the player in line with a changed copy. A held-back name returns 0 and stays dirty, for a
// later rename or finish to send.
int PlayerFolder::settle(const PlayerPath& path, LocalCopy& copy) {
  if (!copy.dirty || heldBack(path)) return 0;
  if (sizeOf(copy.fd) != 0) {
    const int sent = send(path, copy);
    // Cleared even when the send failed, so that the release after a failed flush does not send
    // the file again.
    copy.dirty = false;
    // A file that could not be sent is not kept: the writer was told, and the player holds none.
    if (sent != 0) copy.onPlayer = false;
    return sent;
  }
  // Emptied: the player keeps no empty file, so the old content goes and the copy stays.
  copy.dirty = false;
  if (!copy.onPlayer) return 0;
  copy.onPlayer = false;
  const FileResult removed = files_.remove(path);
  // A file that is already gone is the wanted outcome, so ENOENT counts as success.
  return removed || removed.error == ENOENT ? 0 : failed(removed);
}

// The kernel passes the result of flush to the program's close but drops that of release, so
// content is sent here, where a failure can still be told. With other handles open, the send waits
// for the last one.
int PlayerFolder::flush(uint64_t handle) {
  ++changes_;
  const auto path = handles_.find(handle);
  if (path == handles_.end()) return -EBADF;
  LocalCopy& copy = localCopies_[path->second];
  // A shell closes a file it made before writing into a copy of the descriptor: an empty file
  // waits for its release.
  if (copy.opens > 1 || sizeOf(copy.fd) == 0) return 0;
  return settle(path->second, copy);
}

int PlayerFolder::release(uint64_t handle) {
  ++changes_;
  const auto found = handles_.find(handle);
  if (found == handles_.end()) return -EBADF;
  // Copied, because erasing the handle would end a reference to its path.
  const PlayerPath path = found->second;
  handles_.erase(found);
  LocalCopy& copy = localCopies_[path];
  if (--copy.opens > 0) return 0;
  // Sends what flush left over, such as a file that stayed empty; after a successful flush the
  // copy is no longer dirty and nothing is sent twice.
  settle(path, copy);
  // A copy that went wrong in both places is of no use; an empty or held-back one stays.
  if (!copy.onPlayer && !copy.dirty && sizeOf(copy.fd) > 0) {
    forget(path);
    return 0;
  }
  // The closed copy is kept, so that opening the file again needs no transfer while the listing
  // matches.
  closeFile(copy);
  return 0;
}

int PlayerFolder::setModified(const std::string& mountPath, std::time_t modified) {
  ++changes_;
  if (readOnly_) return -EROFS;
  const PlayerPath path = PlayerPath::parse(mountPath);
  if (LocalCopy* open = copyOf(path); open && staged(*open)) {
    // A staged copy only notes the date; send puts it on the file.
    open->modified = modified;
    return 0;
  }
  const ListedEntry* e = files_.directories().find(path);
  if (!e) return -ENOENT;
  // The player keeps no dates of its own for directories.
  if (e->directory) return 0;
  // Within the same two seconds, as with 1000 and 1001, only the exact time is noted, for
  // listedAttributes to show.
  if (sameFatTime(e->modified(), modified)) {
    if (LocalCopy* copy = copyOf(path)) copy->sentModified = modified;
    return 0;
  }
  // Any other date costs a whole send, and a receive before it when no current copy is at hand.
  // The date must be set before flush, which sends the file.
  uint64_t handle = 0;
  if (const int opened = open(mountPath, O_RDWR, handle)) return opened;
  LocalCopy& copy = localCopies_[path];
  copy.modified = modified;
  copy.dirty = true;
  const int result = flush(handle);
  release(handle);
  return result;
}

int PlayerFolder::send(const PlayerPath& path, LocalCopy& copy) {
  if (readOnly_) return -EROFS;
  if (copy.modified) {
    // files_.send is given the copy by name, so the date has to be on the local file before that
    // call.
    const struct timespec times[2] = {{*copy.modified, 0}, {*copy.modified, 0}};
    ::futimens(copy.fd, times);
  }
  const ListedEntry* existing = files_.directories().find(path);
  ListedEntry stored;
  const FileResult sent = files_.send({copy.file, path, existing != nullptr, true}, &stored);
  if (!sent) return failed(sent);
  copy.onPlayer = true;
  // With the size and date as stored, the next open finds this copy current and does not receive
  // back what was just sent.
  copy.listedSize = stored.size;
  copy.listedModified = stored.modified();
  copy.sentModified = copy.modified;
  copy.modified.reset();
  return 0;
}

int PlayerFolder::remove(const std::string& mountPath) {
  ++changes_;
  if (readOnly_) return -EROFS;
  const PlayerPath path = PlayerPath::parse(mountPath);
  LocalCopy* copy = copyOf(path);
  if (copy && !copy->onPlayer) {
    // Only the mount holds it (empty, or held back).
    if (copy->opens == 0) forget(path);
    return 0;
  }
  const FileResult removed = files_.remove(path);
  if (!removed) return failed(removed);
  // Open handles still read from the copy, so it stays until they are released.
  if (copy && copy->opens > 0)
    copy->onPlayer = false;
  else
    forget(path);
  return 0;
}

// The player renames a file only within its directory and keeps its extension; anything else
// is EXDEV, on which mv copies the file and removes the old one. A copy the player does not hold
// yet (held back, or empty) takes the new name here and is sent under it.
int PlayerFolder::rename(const std::string& fromText, const std::string& toText) {
  ++changes_;
  if (readOnly_) return -EROFS;
  const PlayerPath from = PlayerPath::parse(fromText), to = PlayerPath::parse(toText);
  if (const int refused = nameRefused(to.leaf())) return refused;
  if (LocalCopy* held = copyOf(from); held && !held->onPlayer) {
    // This branch may end without a call to the player, so the target's directory is checked here.
    if (files_.directories().state(to.parent()) != DirectoryCache::State::present) return -ENOENT;
    const ListedEntry* target = files_.directories().find(to);
    if (target && target->directory) return -EISDIR;
    // insert does not replace an entry that exists, so the target's copy has to go first. extract
    // then moves the entry with its file and descriptor, and the handles follow to the new path.
    forget(to);
    auto moved = localCopies_.extract(from);
    moved.key() = to;
    LocalCopy& copy = localCopies_.insert(std::move(moved)).position->second;
    for (auto& [handle, path] : handles_)
      if (path == from) path = to;
    // The target's old file counts as this copy's own from now on, to be replaced by the send or
    // removed if the copy is empty.
    copy.onPlayer = target != nullptr;
    copy.dirty = true;
    // An rsync file ".a.mp3.X1" renamed to "a.mp3" is no longer held back, so settle sends it now,
    // unless a handle is open, whose release will do it.
    if (copy.opens > 0 || !openFile(copy)) return 0;
    const int sent = settle(to, copy);
    closeFile(copy);
    return sent;
  }
  const PlayerPath dir = from.parent();
  if (dir != to.parent()) return -EXDEV;
  const ListedEntry* e = files_.directories().find(from);
  if (!e) return -ENOENT;
  if (!e->directory && extensionOf(from.leaf()) != extensionOf(to.leaf())) return -EXDEV;
  // Read before remove below, which may change the cache that e points into.
  const bool directory = e->directory;
  const ListedEntry* target = files_.directories().find(to);
  // A target that is the very entry being renamed must not be removed first.
  if (target && target != e) {
    if (directory || target->directory) return -EEXIST;
    if (const int removed = remove(toText)) return removed;
  }
  const FileResult renamed = files_.rename(from, to.leaf());
  if (!renamed) return failed(renamed);
  if (!directory) {
    // The copy moves along with the player's file, so that opening it under the new name needs no
    // transfer.
    if (auto copy = localCopies_.extract(from)) {
      forget(to);
      copy.key() = to;
      localCopies_.insert(std::move(copy));
      for (auto& [handle, path] : handles_)
        if (path == from) path = to;
    }
  }
  return 0;
}

int PlayerFolder::makeDirectory(const std::string& mountPath) {
  ++changes_;
  if (readOnly_) return -EROFS;
  const FileResult made = files_.makeDirectory(PlayerPath::parse(mountPath));
  return made ? 0 : failed(made);
}

int PlayerFolder::removeDirectory(const std::string& mountPath) {
  ++changes_;
  if (readOnly_) return -EROFS;
  const FileResult removed = files_.removeDirectory(PlayerPath::parse(mountPath));
  return removed ? 0 : failed(removed);
}

// Runs at the end of each PlayerCall that held the player, reads included, so it returns at once
// when neither the directory cache nor changes_ has moved since the last snapshot.
void PlayerFolder::publish() {
  const std::pair<uint64_t, uint64_t> now{files_.directories().generation(), changes_};
  if (now == published_) return;
  published_ = now;
  Snapshot fresh;
  for (const PlayerPath& dir : files_.directories().cachedDirectories()) {
    std::vector<NamedAttributes> listed;
    if (entries(dir.mountText(), listed) != 0) continue;
    // The attributes are taken first, because the next line moves the list away.
    for (const NamedAttributes& e : listed) fresh.attributes[dir.child(e.name)] = e.attributes;
    fresh.directories[dir] = std::move(listed);
  }
  // No listing contains the root itself, so it is added by hand.
  fresh.attributes[PlayerPath()] = {true, 0, 0};
  if (const auto space = files_.directories().cachedSpace()) fresh.space = *space;
  // The snapshot is built without the lock, which covers only the swap, so readers wait no longer
  // than that.
  std::lock_guard lock(snapshotMutex_);
  snapshot_ = std::move(fresh);
}

// false means only that the snapshot does not know the path; getattr then waits for the player and
// asks it.
bool PlayerFolder::snapshotAttributes(const std::string& path, Attributes& out) {
  std::lock_guard lock(snapshotMutex_);
  const auto found = snapshot_.attributes.find(PlayerPath::parse(path));
  if (found == snapshot_.attributes.end()) return false;
  out = found->second;
  return true;
}

bool PlayerFolder::snapshotEntries(const std::string& path, std::vector<NamedAttributes>& out) {
  std::lock_guard lock(snapshotMutex_);
  const auto found = snapshot_.directories.find(PlayerPath::parse(path));
  if (found == snapshot_.directories.end()) return false;
  // Copied under the lock, so the caller's list stays whole when publish swaps the snapshot.
  out = found->second;
  return true;
}

bool PlayerFolder::snapshotSpace(uint64_t& freeBytes, uint64_t& totalBytes) {
  std::lock_guard lock(snapshotMutex_);
  if (!snapshot_.space) return false;
  freeBytes = snapshot_.space->first;
  totalBytes = snapshot_.space->second;
  return true;
}

// Called once the loop has ended. Sends the held-back files that were never renamed, through send
// directly, since settle passes them over. Empty ones are skipped, and a failed send is only
// logged.
void PlayerFolder::finish() {
  ++changes_;
  for (auto& [path, copy] : localCopies_) {
    if (!copy.dirty || copy.opens > 0 || !heldBack(path) || !openFile(copy)) continue;
    if (sizeOf(copy.fd) > 0 && send(path, copy) == 0) copy.dirty = false;
  }
}

}  // namespace plyr::mount
