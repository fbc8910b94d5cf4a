#pragma once
// What put will send, worked out on the PC before the player is asked anything: each file with
// its target, the directories -r makes, and what cannot be sent, each named.

#include <ctime>
#include <filesystem>
#include <string>
#include <vector>

#include "files/PlayerPath.h"

namespace plyr {

struct PutItem {
  std::filesystem::path source;
  PlayerPath target;
  uint64_t size = 0;
  std::time_t modified = 0;
};

struct PutPlan {
  std::vector<PutItem> items;
  std::vector<PlayerPath> folders;  // directories that -r makes when missing, parents first
  std::vector<std::string> problems;
};

struct PutRequest {
  std::vector<std::string> files;
  std::string as;   // one file's name on the player
  std::string dir;  // the player directory the files go into
  bool recursive = false;
};

PutPlan planPut(const PutRequest& request);
// Drops the second of two items the player would keep under one name (its names ignore case),
// with a problem naming both.
void dropClashes(PutPlan& plan);

}  // namespace plyr
