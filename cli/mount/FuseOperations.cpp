#include "FuseOperations.h"

#include <fcntl.h>
#include <linux/fs.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <mutex>
#include <vector>

#include "PlayerFolder.h"

namespace plyr::mount {

namespace {
std::atomic<bool> callRunning{false};

PlayerFolder& folder() { return *static_cast<PlayerFolder*>(fuse_get_context()->private_data); }

// The player's turn for one call: the time it may talk to the player, in which a signal stops
// the control's member; at its end what the call left known is published.
class PlayerCall {
 public:
  PlayerCall() : turn_(folder().lockPlayer()) { callRunning = true; }
  // Takes the turn only when it is free.
  explicit PlayerCall(std::try_to_lock_t) : turn_(folder().tryLockPlayer()) {
    if (turn_.owns_lock()) callRunning = true;
  }
  ~PlayerCall() {
    if (!turn_.owns_lock()) return;
    folder().publish();
    callRunning = false;
  }
  PlayerCall(const PlayerCall&) = delete;
  PlayerCall& operator=(const PlayerCall&) = delete;
  bool held() const { return turn_.owns_lock(); }

 private:
  std::unique_lock<std::mutex> turn_;
};

// A folder that refuses changes shows no write permission.
void fill(const Attributes& a, struct stat* st) {
  std::memset(st, 0, sizeof *st);
  const mode_t writable = folder().readOnly() ? 0 : 0200;
  st->st_mode = a.directory ? S_IFDIR | 0555 | writable : S_IFREG | 0444 | writable;
  st->st_nlink = a.directory ? 2 : 1;
  st->st_size = static_cast<off_t>(a.size);
  st->st_blksize = 4096;
  st->st_blocks = static_cast<blkcnt_t>((a.size + 511) / 512);
  st->st_uid = ::getuid();
  st->st_gid = ::getgid();
  st->st_mtim.tv_sec = st->st_atim.tv_sec = st->st_ctim.tv_sec = a.modified;
}

void* init(fuse_conn_info*, fuse_config* cfg) {
  // Attributes come from the folder's own cache; the kernel asks again after a second.
  cfg->attr_timeout = 1;
  cfg->entry_timeout = 1;
  cfg->negative_timeout = 0;
  // Removing an open file removes it on the player at once, never renames it to a hidden name.
  cfg->hard_remove = 1;
  return fuse_get_context()->private_data;
}

// While another call holds the player, what was last published answers at once.
int getattr(const char* path, struct stat* st, fuse_file_info*) {
  Attributes a;
  {
    const PlayerCall busy(std::try_to_lock);
    if (!busy.held() && folder().snapshotAttributes(path, a)) {
      fill(a, st);
      return 0;
    }
  }
  const PlayerCall call;
  if (const int result = folder().attributes(path, a)) return result;
  fill(a, st);
  return 0;
}

int readdir(const char* path, void* buffer, fuse_fill_dir_t add, off_t, fuse_file_info*,
            fuse_readdir_flags flags) {
  // With the attributes in the listing, ls -l needs no further call per entry.
  const auto plus =
      static_cast<fuse_fill_dir_flags>(flags & FUSE_READDIR_PLUS ? FUSE_FILL_DIR_PLUS : 0);
  std::vector<NamedAttributes> entries;
  bool known = false;
  {
    const PlayerCall busy(std::try_to_lock);
    known = !busy.held() && folder().snapshotEntries(path, entries);
  }
  if (!known) {
    const PlayerCall call;
    if (const int result = folder().entries(path, entries)) return result;
  }
  add(buffer, ".", nullptr, 0, static_cast<fuse_fill_dir_flags>(0));
  add(buffer, "..", nullptr, 0, static_cast<fuse_fill_dir_flags>(0));
  for (const NamedAttributes& e : entries) {
    struct stat st;
    fill(e.attributes, &st);
    add(buffer, e.name.c_str(), &st, 0, plus);
  }
  return 0;
}

int statfs(const char*, struct statvfs* st) {
  uint64_t freeBytes = 0, totalBytes = 0;
  bool known = false;
  {
    const PlayerCall busy(std::try_to_lock);
    known = !busy.held() && folder().snapshotSpace(freeBytes, totalBytes);
  }
  if (!known) {
    const PlayerCall call;
    if (const int result = folder().space(freeBytes, totalBytes)) return result;
  }
  std::memset(st, 0, sizeof *st);
  // Counted in bytes, so that df shows the listing's figures exactly.
  st->f_bsize = 4096;
  st->f_frsize = 1;
  st->f_blocks = totalBytes;
  st->f_bfree = st->f_bavail = freeBytes;
  st->f_namemax = 255;
  return 0;
}

int open(const char* path, fuse_file_info* fi) {
  const PlayerCall call;
  uint64_t handle = 0;
  if (const int result = folder().open(path, fi->flags, handle)) return result;
  fi->fh = handle;
  return 0;
}

int create(const char* path, mode_t, fuse_file_info* fi) {
  const PlayerCall call;
  uint64_t handle = 0;
  if (const int result = folder().create(path, handle)) return result;
  fi->fh = handle;
  return 0;
}

int read(const char*, char* buffer, size_t size, off_t offset, fuse_file_info* fi) {
  const PlayerCall call;
  return folder().read(fi->fh, buffer, size, offset);
}

int write(const char*, const char* data, size_t size, off_t offset, fuse_file_info* fi) {
  const PlayerCall call;
  return folder().write(fi->fh, data, size, offset);
}

int truncate(const char* path, off_t size, fuse_file_info*) {
  const PlayerCall call;
  return folder().truncate(path, size);
}

int flush(const char*, fuse_file_info* fi) {
  const PlayerCall call;
  return folder().flush(fi->fh);
}

int release(const char*, fuse_file_info* fi) {
  const PlayerCall call;
  return folder().release(fi->fh);
}

int utimens(const char* path, const struct timespec times[2], fuse_file_info*) {
  const PlayerCall call;
  if (times[1].tv_nsec == UTIME_OMIT) return 0;
  const std::time_t modified = times[1].tv_nsec == UTIME_NOW ? std::time(nullptr) : times[1].tv_sec;
  return folder().setModified(path, modified);
}

int unlink(const char* path) {
  const PlayerCall call;
  return folder().remove(path);
}

int rename(const char* from, const char* to, unsigned int flags) {
  const PlayerCall call;
  if (flags & RENAME_EXCHANGE) return -EINVAL;
  if (flags & RENAME_NOREPLACE) {
    Attributes existing;
    if (folder().attributes(to, existing) == 0) return -EEXIST;
  }
  return folder().rename(from, to);
}

int mkdir(const char* path, mode_t) {
  const PlayerCall call;
  return folder().makeDirectory(path);
}

int rmdir(const char* path) {
  const PlayerCall call;
  return folder().removeDirectory(path);
}

// The player keeps no owners or modes: accepted and forgotten, as on any FAT volume.
int chmod(const char*, mode_t, fuse_file_info*) {
  const PlayerCall call;
  return folder().readOnly() ? -EROFS : 0;
}

int chown(const char*, uid_t, gid_t, fuse_file_info*) {
  const PlayerCall call;
  return folder().readOnly() ? -EROFS : 0;
}

fuse_operations makeOperations() {
  fuse_operations ops{};
  ops.init = init;
  ops.getattr = getattr;
  ops.readdir = readdir;
  ops.statfs = statfs;
  ops.open = open;
  ops.create = create;
  ops.read = read;
  ops.write = write;
  ops.truncate = truncate;
  ops.flush = flush;
  ops.release = release;
  ops.utimens = utimens;
  ops.unlink = unlink;
  ops.rename = rename;
  ops.mkdir = mkdir;
  ops.rmdir = rmdir;
  ops.chmod = chmod;
  ops.chown = chown;
  return ops;
}
}  // namespace

bool playerCallRunning() { return callRunning; }

const fuse_operations& playerOperations() {
  static const fuse_operations ops = makeOperations();
  return ops;
}

}  // namespace plyr::mount
