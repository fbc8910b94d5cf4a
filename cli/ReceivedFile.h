#pragma once
// A file being received: the control writes it into a private hidden folder next to its target
// (".NAME.part-XXXXXX", which only this user can write), and it takes its name next to the target
// only when complete, so a failed transfer never leaves a file that looks whole. After the folder
// is made, the folder and the file are reached only through descriptors: whoever else can write
// the target's folder may rename the private folder or put a link in its place, and nothing
// done here follows that.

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

  // Creates the folder; false when the target's folder cannot take it.
  bool open();
  // Where the control is to write the file: in the folder under the target's name, by a path
  // that leads through the folder's descriptor where the system offers one.
  const std::string& partPath() const { return part_; }
  // Gives the complete file at partPath the target's name and, unless modified is 0, that
  // modification time.
  bool commit(std::time_t modified);
  // The name of the one regular file in the folder; empty when there is not exactly one.
  std::string onlyFile() const;
  // Moves the file of that name in the folder next to the target under the same name, with the
  // modification time as commit gives it.
  bool moveOut(const std::string& name, std::time_t modified);

 private:
  void removeFolder();

  std::filesystem::path target_;
  plyrlink::FileHandle parent_;
  plyrlink::FileHandle folder_;
  std::string folderName_;  // in the parent; empty when there is no folder
  dev_t folderDevice_ = 0;
  ino_t folderInode_ = 0;
  std::string part_;
};

}  // namespace plyr
