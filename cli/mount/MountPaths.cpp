/*
 * Cuts a path of the mount into its folder, its last name and that name's extension, working on
 * the text alone.
 */
#include "MountPaths.h"

#include <cctype>

#include "PlayerPath.h"

namespace plyr::mount {

std::string playerPathOf(const std::string& mountPath) { return fromRoot(mountPath); }

std::string parentOf(const std::string& mountPath) {
  const size_t slash = mountPath.find_last_of('/');
  // No slash, or only the leading one, means the root: "/a.mp3" gives "/", while "/MUSIC/a.mp3"
  // gives "/MUSIC".
  if (slash == std::string::npos || slash == 0) return "/";
  return mountPath.substr(0, slash);
}

std::string leafOf(const std::string& mountPath) {
  const size_t slash = mountPath.find_last_of('/');
  return slash == std::string::npos ? mountPath : mountPath.substr(slash + 1);
}

std::string extensionOf(const std::string& name) {
  const size_t dot = name.find_last_of('.');
  // A name such as ".mp3" counts as having no extension.
  if (dot == std::string::npos || dot == 0) return {};
  std::string ext = name.substr(dot + 1);
  for (char& c : ext) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return ext;
}

}  // namespace plyr::mount
