#include <cstdio>

#include "Commands.h"
#include "PlayerSession.h"
#include "platform/CodePage.h"

namespace plyr {

namespace {
struct ListOptions {
  MemoryOption memory;
  std::string dir;
};

void printEntry(plyrlink::PlayerEngine& engine, int memory, int index) {
  const plyrlink::FileEntry& entry = engine.fileList(memory).entries[static_cast<size_t>(index)];
  uint16_t year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
  engine.base_GetFileDate(memory, index, year, month, day);
  engine.base_GetFileTime(memory, index, hour, minute, second);
  const bool directory = (entry.attribute & 0x10) != 0;
  char size[16];
  if (directory)
    std::snprintf(size, sizeof size, "%s", "<DIR>");
  else
    std::snprintf(size, sizeof size, "%u", engine.base_GetFileSize(memory, index));
  std::printf("%04u-%02u-%02u %02u:%02u:%02u %12s  %-12s  %s\n", year, month, day, hour, minute,
              second, size, plyrlink::toUtf8(entry.shortName).c_str(),
              plyrlink::toUtf8(engine.base_GetLongName(memory, index)).c_str());
}

int runList(const LinkOptions& link, const ListOptions& options) {
  PlayerSession session(link);
  if (!session.connect()) return 1;
  plyrlink::PlayerEngine& engine = session.engine;
  const int memory = options.memory.selector();
  if (!engine.base_GetPlayerStatus()) return session.fail("unable to read the player's status");
  if (!engine.base_ListDir(memory, plyrlink::fromUtf8(playerPath(options.dir))))
    return session.fail("unable to list the directory");
  const plyrlink::FileList& list = engine.fileList(memory);
  for (int i = 0; i < list.count; ++i) printEntry(engine, memory, i);
  std::printf("%d entries, %u bytes free of %u\n", list.count, list.freeSpace, list.totalSpace);
  return 0;
}
}  // namespace

void addListCommand(CLI::App& app, LinkOptions& link, int& exitCode) {
  auto options = std::make_shared<ListOptions>();
  CLI::App* ls = app.add_subcommand("ls", "List a directory of the internal memory or the card");
  options->memory.addTo(*ls);
  ls->add_option("DIR", options->dir, "Directory on the player, e.g. \\MUSIC (default: the root)");
  ls->callback([&link, &exitCode, options] { exitCode = runList(link, *options); });
}

}  // namespace plyr
