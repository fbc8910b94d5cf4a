#pragma once
// Wildcards of player names, quoted by the user and matched by plyr against a listing: '*' for
// any run of characters, '?' for one. Neither can be part of a name the player stores.

#include <string>

namespace plyr {

bool hasWildcard(const std::string& name);
// Whether the UTF-8 name matches pattern, without regard to case as the player's FAT compares
// names: ASCII letters and the accented Latin letters of the player's code pages.
bool matchesPattern(const std::string& pattern, const std::string& name);

}  // namespace plyr
