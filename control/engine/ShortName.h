#pragma once
// The 8.3 name under which a file is announced to the player.

#include <functional>
#include <string>
#include <string_view>

namespace plyrlink {

// Tells whether some file of the target directory already has this short name.
using ShortNameListed = std::function<bool(const std::string&)>;

// The 8.3 form of name (a file name without directory): blanks trimmed, single bytes upper-cased,
// the base kept when it is short (blanks and dots becoming '_'), otherwise cut to a prefix with
// "~k" for the first k whose name is not listed. The extension keeps at most three characters.
// A double-byte character is never split: a prefix one byte short is padded by "~0k".
std::string MakeShortName(std::string_view name, const ShortNameListed& listed);

}  // namespace plyrlink
