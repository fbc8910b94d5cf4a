#pragma once
// Files written under a temporary name. One hidden beside the file it is to become takes that
// file's name in a single rename once it is complete, so an incomplete one never touches its
// target; one in the temporary folder is private and only passed on. Both are removed unless
// committed. After it is made the file is reached only through descriptors (its own and its
// folder's), so a name swapped for a link in a folder that others can write is never followed.

#include <sys/types.h>

#include <string>

#include "FileHandle.h"

namespace plyrlink {

// $TMPDIR when it is set and not empty, else /tmp.
std::string temporaryDirectory();

class TempFile {
 public:
  TempFile() = default;
  ~TempFile();  // removes the file unless it was committed
  TempFile(TempFile&& other) noexcept;
  TempFile& operator=(TempFile&& other) noexcept;
  TempFile(const TempFile&) = delete;
  TempFile& operator=(const TempFile&) = delete;

  // A new empty file in target's folder named ".~!~" and six random characters, with the
  // permissions of any new file (0666 less the umask); commit() gives it target's name.
  static TempFile besideTarget(const std::string& target);
  // A new empty file that only this user can read, "~!~" and six random characters in the
  // temporary folder; it is never committed.
  static TempFile inTemporaryFolder();

  bool isOpen() const { return file_.isOpen(); }
  // Open for reading and writing until close() or commit().
  FileHandle& file() { return file_; }
  // Where the file is now.
  std::string path() const;
  // A path that opens this very file: through its open descriptor where the system offers one,
  // else its name.
  std::string reopenPath() const;
  // Stores what was written and closes the file; false when data may be lost.
  bool close();
  // Closes the file and gives it the target's name, replacing any file of that name; false, with
  // the target left alone, when the file could not be completed or its name no longer leads to it.
  bool commit();

 private:
  static TempFile create(const std::string& folder, const std::string& prefix, mode_t mode);
  bool nameLeadsToFile() const;
  void remove();

  FileHandle folder_;
  FileHandle file_;
  std::string folderPath_;
  std::string name_;    // empty once committed or removed
  std::string target_;  // the name commit() gives, in the same folder; empty when none
  dev_t device_ = 0;
  ino_t inode_ = 0;
};

}  // namespace plyrlink
