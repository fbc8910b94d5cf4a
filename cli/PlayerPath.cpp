/*
 * Cuts and joins player paths as plain text, without asking the player whether anything exists.
 * The root is the special case: a lone backslash, to which no second separator may be added.
 */
#include "PlayerPath.h"

#include "ControlSession.h"

namespace plyr {

std::string fromRoot(const std::string& typed) {
  std::string path = playerPath(typed);
  while (path.size() > 1 && path.back() == '\\') path.pop_back();
  if (path.empty() || path.front() != '\\') path.insert(path.begin(), '\\');
  return path;
}

std::string parentOf(const std::string& path) {
  const size_t slash = path.find_last_of('\\');
  // The root is its own parent, so code that climbs a path must stop there itself.
  if (slash == std::string::npos || slash == 0) return "\\";
  return path.substr(0, slash);
}

std::string leafOf(const std::string& path) {
  const size_t slash = path.find_last_of('\\');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string childOf(const std::string& dir, const std::string& name) {
  return dir == "\\" ? "\\" + name : dir + "\\" + name;
}

std::string inDirectory(const std::string& dir, const std::string& name) {
  if (dir.empty() || dir == "\\") return name;
  return dir + "\\" + name;
}

}  // namespace plyr
