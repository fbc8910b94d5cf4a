/*
 * Resolves a caller's path to an entry of the memory's stored listing and to the name a command
 * frame carries. findListedFile searches with listedIndex and asks the player for a new listing
 * only when that misses. The index it hands out belongs to the listing as it stands on return, so
 * listing that memory again can make it stale.
 */
#include "ListedFile.h"

#include <algorithm>

#include "PlayerEngine.h"
#include "link/ErrorCodes.h"

namespace plyrlink {

namespace {
constexpr uint32_t kPauseBeforeSearchingAgain = 1000;
}  // namespace

int32_t listedIndex(const PlayerEngine& engine, const FileList& list, const std::string& name) {
  const int32_t count =
      std::clamp<int32_t>(list.count, 0, static_cast<int32_t>(list.entries.size()));
  for (int32_t i = 0; i < count; ++i) {
    const FileEntry& entry = list.entries[static_cast<size_t>(i)];
    if (engine.CompareNames(entry.shortName, name) == 0 ||
        engine.CompareNames(entry.longName, name) == 0)
      return i;
  }
  return -1;
}

bool findListedFile(PlayerEngine& engine, int memory, const std::string& path, ListedFile& out) {
  const size_t slash = path.rfind('\\');
  out.directory = slash == std::string::npos ? std::string() : path.substr(0, slash);
  const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);

  out.index = listedIndex(engine, engine.fileList(memory), name);
  if (out.index < 0) {
    int listed;
    if (!out.directory.empty())
      listed = engine.base_ListDir(
          memory, engine.model.changesDirectory ? out.directory + "\\" : out.directory);
    else
      listed = engine.RefreshCurrentDir(memory);
    if (listed) {
      if (engine.model.pausesBetweenSteps) engine.clock().sleepMs(kPauseBeforeSearchingAgain);
      out.index = listedIndex(engine, engine.fileList(memory), name);
    }
    // A listing that failed leaves the index at -1 and ends in the same error as a missing name.
    if (out.index < 0) {
      engine.ReportError(err::kFileMissing, msg::kFileMissing);
      return false;
    }
  }
  // The entry is read from the engine's list only now, since the search may have refilled it.
  out.shortName = engine.fileList(memory).entries[static_cast<size_t>(out.index)].shortName;
  out.sentName = out.directory.empty() || engine.model.changesDirectory
                     ? out.shortName
                     : out.directory + "\\" + out.shortName;
  return true;
}

}  // namespace plyrlink
