#pragma once
// One memory of the player as the mount shows it: listings cached per directory and read again
// after any change; a file is received whole into a private copy on its first open and served
// from there; a written file is staged in a private copy and sent whole at its last close.
// Every call runs on the mount's one thread and returns 0 (or a count) or a negative errno.

#include <sys/types.h>

#include <cstdint>
#include <ctime>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "ControlClient.h"
#include "ControlSession.h"
#include "PlayerListing.h"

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
  // console tells which error the control last reported.
  PlayerFolder(ControlClient& control, const ConsoleNotifications& console,
               const MemoryOption& memory, std::filesystem::path copies, bool readOnly, Log log);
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

 private:
  struct Directory {
    std::vector<ListedEntry> entries;
    uint32_t freeSpace = 0;
    const ListedEntry* find(const std::string& name) const;
  };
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
  };

  // The directory's listing, from the cache or the player; nullptr when it cannot be listed.
  const Directory* directory(const std::string& path);
  const ListedEntry* find(const std::string& path);
  // Makes the control's own list that of dir, which its members check names against.
  bool listForControl(const std::string& dir);
  // Forgets what a change in dir made stale.
  void changed(const std::string& dir);
  // Opens the held link again after a member that failed or was stopped may have closed it.
  void reconnect();
  int nameRefused(const std::string& name);
  LocalCopy& newCopy(const std::string& path);
  int receive(const std::string& path, const ListedEntry& entry, LocalCopy& copy);
  int send(const std::string& path, LocalCopy& copy);
  void removePartial(const std::string& path);
  bool openFile(LocalCopy& copy);
  void closeFile(LocalCopy& copy);
  void forget(const std::string& path);
  // What a change the control refused gives the caller: EROFS, from then on for every change, when
  // the card turned out to be write-protected; EIO otherwise.
  int refusedChange();
  bool changeMember(const std::string& verb, CallArgs args);

  ControlClient& control_;
  const ConsoleNotifications& console_;
  MemoryOption memory_;
  PlayerListing listing_;
  std::filesystem::path copies_;
  bool readOnly_;
  Log log_;
  std::map<std::string, Directory> directories_;
  std::map<std::string, LocalCopy> files_;
  std::map<uint64_t, std::string> handles_;
  uint64_t nextHandle_ = 1;
  uint64_t nextCopy_ = 1;
  std::string controlListed_;  // the directory the control's list holds, if known
  std::string lastChanged_ = "/";
  std::optional<std::pair<uint32_t, uint32_t>> space_;  // free and total, until a change
};

}  // namespace plyr::mount
