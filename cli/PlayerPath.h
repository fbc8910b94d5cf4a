#pragma once
// Paths of the player as its memories keep them: backslashes, from the root.

#include <string>

namespace plyr {

// A path of the player from the root: backslashes, one at the start, none at the end.
std::string fromRoot(const std::string& typed);
// The directory that holds path ("\\" for a file of the root).
std::string parentOf(const std::string& path);
// The last element of path.
std::string leafOf(const std::string& path);
// The path of name inside the directory dir, from the root.
std::string childOf(const std::string& dir, const std::string& name);
// name inside the directory dir; a file of the root goes by its name alone, as the control
// takes it for sending and receiving.
std::string inDirectory(const std::string& dir, const std::string& name);

}  // namespace plyr
