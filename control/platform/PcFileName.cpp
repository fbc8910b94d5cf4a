/*
 * Reduces a name received from the player to one folder entry: whatever precedes the last
 * backslash goes, the rest is cut to length, and bytes that could split or garble a path become
 * underscores.
 */
#include "PcFileName.h"

#include <algorithm>

namespace plyrlink {

namespace {
bool unsafeByte(unsigned char c) { return c < 0x20 || c == 0x7F || c == '/' || c == '\\'; }
}  // namespace

std::string pcFileName(std::string_view playerName) {
  const size_t slash = playerName.rfind('\\');
  if (slash != std::string_view::npos) playerName.remove_prefix(slash + 1);
  std::string name(playerName.substr(0, kMaxPcFileNameBytes));
  std::replace_if(
      name.begin(), name.end(), [](char c) { return unsafeByte(static_cast<unsigned char>(c)); },
      '_');
  if (name.empty()) return "_";
  // Tested last, so "Music\.." ends as "__" too; joined as it stands, ".." would lead to the
  // parent folder.
  if (name == "." || name == "..") std::fill(name.begin(), name.end(), '_');
  return name;
}

std::filesystem::path pcPathInFolder(const std::filesystem::path& folder,
                                     std::string_view playerName) {
  return folder / pcFileName(playerName);
}

}  // namespace plyrlink
