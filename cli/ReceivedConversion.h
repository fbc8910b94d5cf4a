#pragma once
// A file received and converted on the way (a voice recording that becomes a WAV file): the
// control writes it, under the name the conversion gives it, into the private folder of a
// received file next to the target. Only a complete file is moved out, and the folder goes
// whatever happens.

#include <ctime>
#include <filesystem>
#include <string>

#include "ReceivedFile.h"

namespace plyr {

class ReceivedConversion {
 public:
  explicit ReceivedConversion(std::filesystem::path target);

  // Creates the folder; false when the target is refused (see refusal()) or its folder cannot
  // take ours.
  bool open() { return file_.open(); }
  const std::string& refusal() const { return file_.refusal(); }
  // Where the control is to write the file.
  const std::string& receivePath() const { return file_.partPath(); }
  // Moves the one file the control wrote next to the target, under its own name and with the
  // given modification time (into the target itself when it is a device or a FIFO); its path,
  // or an empty path when there is no such single file.
  std::filesystem::path commit(std::time_t modified);

 private:
  ReceivedFile file_;
};

}  // namespace plyr
