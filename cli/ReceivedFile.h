#pragma once
// A file being received: the control writes it into a private hidden folder next to its target
// (".NAME.part-XXXXXX", which only this user can write), and it takes its name next to the target
// only when complete, so a failed transfer never leaves a file that looks whole. After the folder
// is made, the folder and the file are reached only through descriptors: whoever else can write
// the target's folder may rename the private folder or put a link in its place, and nothing
// done here follows that. The folder goes when this object does, and, through
// PartFolderCleanup, when a second Ctrl-C ends plyr at once.
//
// A target that is there and is not a regular file is never replaced. As cp does, a link is
// followed (the file is received next to what it leads to; a link that leads nowhere is
// refused), and a device or a FIFO is written into (its folder, /dev for one, is no place for
// ours: the private folder is then made in the temporary folder). A socket is refused.

#include <sys/types.h>

#include <ctime>
#include <filesystem>
#include <string>

#include "platform/FileHandle.h"

namespace plyr {

class ReceivedFile {
 public:
  explicit ReceivedFile(std::filesystem::path target);
  ~ReceivedFile();  // removes the folder and anything left in it
  ReceivedFile(const ReceivedFile&) = delete;
  ReceivedFile& operator=(const ReceivedFile&) = delete;

  // Creates the folder; false when the target is refused (see refusal()) or its folder cannot
  // take ours.
  bool open();
  // Why open() refused the target; empty when it was the folder that could not be made.
  const std::string& refusal() const { return refusal_; }
  // Where the control is to write the file: in the folder under the target's name, by a path
  // that leads through the folder's descriptor where the system offers one.
  const std::string& partPath() const { return part_; }
  // Gives the complete file at partPath the target's name and, unless modified is 0, that
  // modification time; or writes it into the device or FIFO that the target is.
  bool commit(std::time_t modified);
  // The name of the one regular file in the folder; empty when there is not exactly one.
  std::string onlyFile() const;
  // Moves the file `name` of the folder next to the target as `as`, with the modification time
  // as commit gives it; a device, FIFO or link of that name is written into instead.
  bool moveOut(const std::string& name, const std::string& as, std::time_t modified);
  // True when the target is a device or a FIFO, which the file is written into.
  bool intoNode() const { return intoNode_; }
  // The target as it is written: a link to a regular file gives way to the file it leads to.
  const std::filesystem::path& target() const { return target_; }

 private:
  bool resolveTarget();
  bool writeInto(plyrlink::FileHandle& file, const std::string& as);
  void removeFolder();

  std::filesystem::path target_;
  std::string refusal_;
  bool intoNode_ = false;
  plyrlink::FileHandle targetFolder_;  // where the target is
  plyrlink::FileHandle parent_;        // where the private folder is
  plyrlink::FileHandle folder_;
  std::string folderName_;  // in the parent; empty when there is no folder
  dev_t folderDevice_ = 0;
  ino_t folderInode_ = 0;
  int cleanupSlot_ = -1;
  std::string part_;
};

}  // namespace plyr
