#include <cstdio>

#include "Commands.h"
#include "ControlSession.h"
#include "PlayerListing.h"

namespace plyr {

namespace {
struct ListOptions {
  MemoryOption memory;
  std::string dir;
};

void printEntry(const ListedEntry& entry) {
  char size[16];
  if (entry.directory)
    std::snprintf(size, sizeof size, "%s", "<DIR>");
  else
    std::snprintf(size, sizeof size, "%u", entry.size);
  std::printf("%04d-%02d-%02d %02d:%02d:%02d %12s  %-12s  %s\n", entry.year, entry.month, entry.day,
              entry.hour, entry.minute, entry.second, size, entry.shortName.c_str(),
              entry.longName.c_str());
}

bool isRoot(const std::string& dir) { return dir.find_first_not_of("\\/ ") == std::string::npos; }

int runList(const ControlOptions& options, const ListOptions& list) {
  ControlSession session(options);
  if (!session.ready()) return 1;
  PlayerListing listing(session.control, list.memory);
  if (!listing.list(isRoot(list.dir) ? "\\" : playerPath(list.dir)))
    return session.fail("unable to list the directory");
  const int32_t count = listing.count();
  for (int32_t i = 0; i < count; ++i) printEntry(listing.entry(i));
  std::printf("%d entries, %u bytes free of %u\n", count, listing.freeSpace(),
              listing.totalSpace());
  return 0;
}
}  // namespace

void addListCommand(CLI::App& app, ControlOptions& options, int& exitCode) {
  auto list = std::make_shared<ListOptions>();
  CLI::App* ls = app.add_subcommand("ls", "List a directory of the internal memory or the card");
  list->memory.addTo(*ls);
  ls->add_option("DIR", list->dir, "Directory on the player (default: the root)");
  ls->callback([&options, &exitCode, list] { exitCode = runList(options, *list); });
}

}  // namespace plyr
