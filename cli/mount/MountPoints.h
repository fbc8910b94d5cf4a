#pragma once
// Which process serves a mounted player: the mount names itself "plyr:PID" in the mount table
// ("plyr-sim:PID" for the simulated player), so that plyr umount can wait until that process has
// let the player go, and plyr can tell a real player held by a mount from one that is missing.

#include <sys/types.h>

#include <string>
#include <vector>

namespace plyr::mount {

std::string sourceName(pid_t server, bool simulated);

struct MountedPlayer {
  pid_t server = 0;
  std::string mountPoint;
  bool simulated = false;
};
// The players plyr mount serves now, from the mount table.
std::vector<MountedPlayer> mountedPlayers();
// The process serving the player mounted on mountPoint (a canonical path); 0 when none is.
pid_t serverOf(const std::string& mountPoint);
// Waits (at most a minute) until the process has ended.
void waitForEnd(pid_t server);

}  // namespace plyr::mount
