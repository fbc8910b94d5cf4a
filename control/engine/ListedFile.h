#pragma once
// Finding a file of the player by the name a caller gives, the way the commands that name an
// existing file (receive, delete, replace, rename) all find it: in the stored listing first,
// then in a fresh listing of its directory.

#include <cstdint>
#include <string>

namespace plyrlink {

class PlayerEngine;
struct FileList;

struct ListedFile {
  int32_t index = -1;     // its entry in the memory's FileList
  std::string directory;  // the player path before its last backslash ("" for none)
  std::string shortName;  // the entry's 8.3 name
  // What the command frame names: directory, '\' and the short name; the short name alone for
  // a file without directory and on players that change directory (they are sent there first).
  std::string sentName;
};

// The index of the first entry of list whose short or long name is name; -1 when none is.
int32_t listedIndex(const PlayerEngine& engine, const FileList& list, const std::string& name);

// Looks the part of path after its last backslash up among the short and long names of the
// stored listing; when it is missing the directory is listed again and searched once more.
// Reports error 55, message 1066 and returns false when the file stays missing.
bool findListedFile(PlayerEngine& engine, int memory, const std::string& path, ListedFile& out);

}  // namespace plyrlink
