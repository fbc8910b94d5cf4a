#include "MountPaths.h"

#include <algorithm>
#include <cctype>

namespace plyr::mount {

std::string playerPathOf(const std::string& mountPath) {
  std::string path = mountPath;
  std::replace(path.begin(), path.end(), '/', '\\');
  while (path.size() > 1 && path.back() == '\\') path.pop_back();
  if (path.empty() || path.front() != '\\') path.insert(path.begin(), '\\');
  return path;
}

std::string parentOf(const std::string& mountPath) {
  const size_t slash = mountPath.find_last_of('/');
  if (slash == std::string::npos || slash == 0) return "/";
  return mountPath.substr(0, slash);
}

std::string leafOf(const std::string& mountPath) {
  const size_t slash = mountPath.find_last_of('/');
  return slash == std::string::npos ? mountPath : mountPath.substr(slash + 1);
}

std::string extensionOf(const std::string& name) {
  const size_t dot = name.find_last_of('.');
  if (dot == std::string::npos || dot == 0) return {};
  std::string ext = name.substr(dot + 1);
  for (char& c : ext) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return ext;
}

}  // namespace plyr::mount
