#pragma once
// What one operation on the player's files came to: done, or why not, as a message that names
// the file and the memory (for plyr) and an errno (for the mount).

#include <string>

namespace plyr {

struct FileResult {
  int error = 0;        // 0 when done, else an errno value
  std::string message;  // why not, naming the object; empty when done
  int controlCode = 0;  // the control's error code, when it reported one
  explicit operator bool() const { return error == 0; }
};

inline FileResult fileDone() { return {}; }
inline FileResult fileFailed(int error, std::string message, int controlCode = 0) {
  return {error, std::move(message), controlCode};
}

// The errno the mount answers for an error code of the control (0: none reported).
int errnoForControlError(int code);
// Codes after which every further file of a batch would fail the same way: a full memory or
// directory, a write-protected card, a player gone.
bool endsBatch(int code);

}  // namespace plyr
