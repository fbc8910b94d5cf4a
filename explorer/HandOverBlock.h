#pragma once
// The block a second start hands to the communication manager: its arguments in order, each
// followed by CR LF, in the player's 8-bit code page, with no header and no terminator.

#include <string>
#include <vector>

namespace explorer {

// The player's code page (an iconv name): PLYRLINK_CODEPAGE when set, else CP949 when the
// message language is Korean and CP1252 otherwise.
std::string handOverCodePage();

// arguments are UTF-8; a character the code page lacks, or a byte that is no UTF-8, becomes '?'.
std::string handOverBlock(const std::vector<std::string>& arguments, const std::string& codePage);

}  // namespace explorer
