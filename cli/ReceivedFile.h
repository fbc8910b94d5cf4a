#pragma once
// A file being received: it is written under a temporary name next to its target and takes the
// target's name only when complete, so a failed transfer never leaves a file that looks whole.

#include <ctime>
#include <filesystem>
#include <string>

namespace plyr {

// A file made private by mkstemp or mkdtemp gets the usual permissions and, unless modified is 0,
// that modification time.
void finishReceivedFile(const std::string& path, std::time_t modified);

class ReceivedFile {
 public:
  explicit ReceivedFile(std::filesystem::path target);
  ~ReceivedFile();  // removes the temporary file unless it was committed
  ReceivedFile(const ReceivedFile&) = delete;
  ReceivedFile& operator=(const ReceivedFile&) = delete;

  // Creates the temporary file; false when the target's folder cannot take it.
  bool open();
  const std::string& partPath() const { return part_; }
  // Gives the complete file its target name and the given modification time.
  bool commit(std::time_t modified);

 private:
  std::filesystem::path target_;
  std::string part_;
  bool committed_ = false;
};

}  // namespace plyr
