#pragma once
// Paths of the mounted folder ("/MUSIC/a.mp3") as the player writes them ("\MUSIC\a.mp3").

#include <string>

namespace plyr::mount {

// The player's path of a path of the mount: "\" for the root.
std::string playerPathOf(const std::string& mountPath);
// The folder that holds path ("/" for an entry of the root).
std::string parentOf(const std::string& mountPath);
// The last element of path.
std::string leafOf(const std::string& mountPath);
// The extension after the last dot, upper-case; empty when the name has none.
std::string extensionOf(const std::string& name);

}  // namespace plyr::mount
