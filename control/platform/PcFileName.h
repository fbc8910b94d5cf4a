#pragma once
// PC file names made from names the player gives. The player is not trusted: whatever it sends,
// the name stays one plain entry of the folder it is put in.

#include <filesystem>
#include <string>
#include <string_view>

namespace plyrlink {

// The longest file name a Linux folder entry takes, in bytes.
inline constexpr size_t kMaxPcFileNameBytes = 255;

// The part of playerName after its last backslash, with '/', NUL and control characters turned
// into '_', cut to kMaxPcFileNameBytes; "_" for an empty name and '_' for each dot of "." or "..".
std::string pcFileName(std::string_view playerName);

// The path of that name inside folder.
std::filesystem::path pcPathInFolder(const std::filesystem::path& folder,
                                     std::string_view playerName);

}  // namespace plyrlink
