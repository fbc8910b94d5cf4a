#pragma once
// A file received and converted on the way (a voice recording that becomes a WAV file): the
// control writes it, under the name the conversion gives it, into a private hidden folder next
// to the target. Only a complete file is moved out, and the folder goes whatever happens.

#include <ctime>
#include <filesystem>
#include <string>

namespace plyr {

class ReceivedConversion {
 public:
  explicit ReceivedConversion(std::filesystem::path target);
  ~ReceivedConversion();  // removes the folder and anything left in it
  ReceivedConversion(const ReceivedConversion&) = delete;
  ReceivedConversion& operator=(const ReceivedConversion&) = delete;

  // Creates the folder; false when the target's folder cannot take it.
  bool open();
  // Where the control is to write the file.
  std::string receivePath() const;
  // Moves the one file the control wrote next to the target, under its own name and with the
  // given modification time; its path, or an empty path when there is no such single file.
  std::filesystem::path commit(std::time_t modified);

 private:
  std::filesystem::path target_;
  std::filesystem::path folder_;
};

}  // namespace plyr
