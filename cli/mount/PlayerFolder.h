#pragma once
// One memory of the player as the mount shows it. The player's files and listings are reached
// through PlayerFiles; this class keeps only the open handles and the files' private copies: a
// file is received whole into a copy on its first open and served from there; a written file is
// staged in a copy and sent whole at its last close.
//
// The player holds no empty files: an empty file stays in the mount, as a copy, until it gets
// data or the mount ends. A file whose name starts with a dot (the temporary file that rsync and
// editors write and then rename) is held back until it is renamed, so it is sent once, under its
// final name; one never renamed is sent when the mount ends.
// Every call returns 0 (or a count) or a negative errno. The kernel's calls come on several
// threads: those that may talk to the player take turns (lockPlayer); while one holds the
// player (a file being sent, say), the attributes, listings and free space it last published
// answer the others at once (snapshotted).

#include <sys/types.h>

#include <atomic>
#include <cstdint>
#include <ctime>
#include <filesystem>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "ControlSession.h"
#include "files/PlayerFiles.h"

namespace plyr::mount {

struct Attributes {
  bool directory = false;
  uint64_t size = 0;
  std::time_t modified = 0;
};

struct NamedAttributes {
  std::string name;
  Attributes attributes;
};

// Where the mount writes what the user should know: a refused name, a failed send.
using Log = std::function<void(const std::string&)>;

class PlayerFolder {
 public:
  // copies is a private folder for the files' copies; a read-only folder refuses every change
  // with EROFS.
  PlayerFolder(ControlSession& session, plyrlink::Memory memory, std::filesystem::path copies,
               bool readOnly, Log log);
  ~PlayerFolder();
  PlayerFolder(const PlayerFolder&) = delete;
  PlayerFolder& operator=(const PlayerFolder&) = delete;

  bool readOnly() const { return readOnly_; }
  int attributes(const std::string& path, Attributes& out);
  int entries(const std::string& path, std::vector<NamedAttributes>& out);
  // The memory's free and total bytes as its last listing gave them.
  int space(uint64_t& freeBytes, uint64_t& totalBytes);

  int open(const std::string& path, int flags, uint64_t& handle);
  int create(const std::string& path, uint64_t& handle);
  int read(uint64_t handle, char* buffer, size_t size, off_t offset);
  int write(uint64_t handle, const char* data, size_t size, off_t offset);
  int truncate(const std::string& path, off_t size);
  // A close of a handle: the last one sends a changed file and reports how that went.
  int flush(uint64_t handle);
  int release(uint64_t handle);
  // The date the file is sent with; a file already on the player is sent again with it.
  int setModified(const std::string& path, std::time_t modified);

  int remove(const std::string& path);
  int rename(const std::string& from, const std::string& to);
  int makeDirectory(const std::string& path);
  int removeDirectory(const std::string& path);

  // Sends the files still held back; called as the mount ends.
  void finish();

  // The turn to talk to the player, taken for every call but those answered from the snapshot.
  std::unique_lock<std::mutex> lockPlayer() { return std::unique_lock(playerMutex_); }
  std::unique_lock<std::mutex> tryLockPlayer() {
    return std::unique_lock(playerMutex_, std::try_to_lock);
  }
  // Publishes what the calls of a turn left known; call with the player's turn held.
  void publish();
  // Answers from what was last published; false when it does not know the path.
  bool snapshotAttributes(const std::string& path, Attributes& out);
  bool snapshotEntries(const std::string& path, std::vector<NamedAttributes>& out);
  bool snapshotSpace(uint64_t& freeBytes, uint64_t& totalBytes);

 private:
  // A file's private copy: what was received, or what is being written.
  struct LocalCopy {
    std::filesystem::path file;
    int fd = -1;
    int opens = 0;
    bool dirty = false;     // changed since it was received or last sent
    bool onPlayer = false;  // the player holds the file (as received or last sent)
    uint32_t listedSize = 0;
    std::time_t listedModified = 0;
    std::optional<std::time_t> modified;  // the date to send it with
    // The date last sent, to the second, shown while the player's two-second date matches it.
    std::optional<std::time_t> sentModified;
  };

  // Whether the mount shows the copy rather than the player's listing.
  static bool staged(const LocalCopy& copy) {
    return !copy.onPlayer || copy.opens > 0 || copy.dirty;
  }
  LocalCopy* copyOf(const PlayerPath& path);
  LocalCopy& newCopy(const PlayerPath& path);
  bool openFile(LocalCopy& copy);
  void closeFile(LocalCopy& copy);
  void forget(const PlayerPath& path);
  int receive(const PlayerPath& path, const ListedEntry& entry, LocalCopy& copy);
  // Sends a changed copy, or keeps it when it may not go yet (empty, or named with a dot).
  int settle(const PlayerPath& path, LocalCopy& copy);
  int send(const PlayerPath& path, LocalCopy& copy);
  // What a failed step gives the caller, logged; a write-protected card makes the folder
  // read-only from then on.
  int failed(const FileResult& result);
  int nameRefused(const std::string& name);
  Attributes listedAttributes(const PlayerPath& path, const ListedEntry& entry);

  // What the listings and copies showed at the end of the last turn.
  struct Snapshot {
    std::map<PlayerPath, std::vector<NamedAttributes>> directories;
    std::map<PlayerPath, Attributes> attributes;
    std::optional<std::pair<uint64_t, uint64_t>> space;
  };

  // Whether anything may show differently since the last publish.
  uint64_t changes_ = 0;
  std::pair<uint64_t, uint64_t> published_{~uint64_t{0}, 0};
  std::mutex playerMutex_;
  std::mutex snapshotMutex_;
  Snapshot snapshot_;
  PlayerFiles files_;
  std::filesystem::path copies_;
  std::atomic<bool> readOnly_;
  Log log_;
  std::map<PlayerPath, LocalCopy> localCopies_;
  std::map<uint64_t, PlayerPath> handles_;
  uint64_t nextHandle_ = 1;
  uint64_t nextCopy_ = 1;
};

}  // namespace plyr::mount
