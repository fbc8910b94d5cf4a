#pragma once
// Temporary files of the control: created new and private in the temporary folder, with names
// beginning "~!~".

#include <string>

#include "FileHandle.h"

namespace plyrlink {

// $TMPDIR when it is set and not empty, else /tmp.
std::string temporaryDirectory();

struct TempFile {
  std::string path;  // empty when no file could be made
  FileHandle file;   // open for writing
};

// A new, empty file of a name no other file has.
TempFile createTempFile();

}  // namespace plyrlink
