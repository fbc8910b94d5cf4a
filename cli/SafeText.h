#pragma once
// Text from the player (names, labels) made safe to print on a terminal.

#include <string>

namespace plyr {

// The text with every control character and every byte that is not part of valid UTF-8 escaped
// as `ls -b` does: \a \b \t \n \v \f \r for those, a three-digit octal escape (\033) for the
// other controls, DEL, the C1 controls (their two bytes each: \302\233) and stray bytes. A
// backslash stays as it is: it separates player paths and no player name can hold one.
std::string terminalSafe(const std::string& utf8);

}  // namespace plyr
