#pragma once
// Names the player's FAT file system cannot hold, refused before anything is sent.

#include <string>

namespace plyr {

// Empty when the player can store a file under name; otherwise why not, naming the character
// (and the code page when the player's code page has no place for it).
std::string playerNameProblem(const std::string& name);

}  // namespace plyr
