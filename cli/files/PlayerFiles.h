#pragma once
// The files of one memory of the player, as plyr's commands and the mount change them: every
// step that talks to the player about a file goes through here, with one directory cache.
//
// A replace never removes the old file before the new one is whole on the player: the new one
// is sent under a temporary name of the same directory, found in the listing, and only then is
// the old one removed and the new one renamed.

#include <cstdint>
#include <filesystem>
#include <string>

#include "ControlSession.h"
#include "DirectoryCache.h"
#include "FileResult.h"

namespace plyr {

struct SendRequest {
  std::filesystem::path source;  // on the PC
  PlayerPath target;
  bool replace = false;        // a file of that name gives way once the new one is whole
  bool privateSource = false;  // a copy of the caller's own, not named in messages
};

class PlayerFiles {
 public:
  PlayerFiles(ControlSession& session, plyrlink::Memory memory);

  DirectoryCache& directories() { return directories_; }
  plyrlink::Memory memory() const { return memory_; }
  // "the card" or "the internal memory".
  const char* memoryName() const { return plyrlink::memoryName(memory_); }

  // Empty when the player can keep a file or directory under name; otherwise why not.
  std::string nameProblem(const std::string& name);
  // The bytes a file of size takes on the memory, in whole clusters.
  uint64_t footprint(uint64_t size);

  // Sends source as target; stored receives the entry the player lists for it (a long name may
  // be kept under another). The target's directory must exist.
  FileResult send(const SendRequest& request, ListedEntry* stored = nullptr);
  // Receives the file at source into pcTarget, a file the control writes.
  FileResult receive(const PlayerPath& source, const std::string& pcTarget);
  FileResult remove(const PlayerPath& path);
  // Renames the file or directory at path to newName, in the same directory.
  FileResult rename(const PlayerPath& path, const std::string& newName);
  FileResult makeDirectory(const PlayerPath& path);
  FileResult removeDirectory(const PlayerPath& path);
  // Moves the file at path to a place in its directory, from 0.
  FileResult reorder(const PlayerPath& path, int position);

  // Whether a change was refused because the card is write-protected.
  bool writeProtected() const { return writeProtected_; }

 private:
  // A failed step: the control's reason (reported since mark) joined to what, and the link
  // opened again, since a failed member may have closed it.
  FileResult failedStep(int mark, const std::string& what);
  std::string temporaryName(const DirectoryContents& dir, const std::string& name) const;
  const ListedEntry* newEntry(const PlayerPath& dir, const DirectoryContents& before,
                              const std::string& sentName, uint64_t size);
  void removePartial(const PlayerPath& dir, const DirectoryContents& before);
  FileResult replaceWith(const PlayerPath& target, const ListedEntry& sent);
  std::string where(const PlayerPath& path) const;

  ControlSession& session_;
  plyrlink::Client& control_;
  plyrlink::Memory memory_;
  DirectoryCache directories_;
  bool writeProtected_ = false;
};

}  // namespace plyr
