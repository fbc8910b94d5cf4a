// info: the player's identification, or with --song the tags of a song it holds.

#include <cstdio>

#include "Commands.h"
#include "ControlSession.h"
#include "files/DirectoryCache.h"

namespace plyr {

namespace {
struct InfoOptions {
  std::string song;
  MemoryOption memory;
};

// Labels are padded to 16 characters so that the values line up; an empty value shows as "-",
// which keeps its line visible.
void printLine(const char* label, const std::string& value) {
  std::printf("%-16s %s\n", label, value.empty() ? "-" : value.c_str());
}

int runInfo(const ControlOptions& options, const InfoOptions& info) {
  ControlSession session(options);
  if (!session.ready() || !session.open(info.memory)) return 1;
  plyrlink::Client& control = session.control();
  // The version query identifies the player and refreshes the identification properties.
  if (control.getPlayerVersion().empty()) return session.fail("unable to connect with the player");
  printLine("Player version", control.get(plyrlink::property::PlayerVersion));
  printLine("Player date", control.get(plyrlink::property::PlayerDate));
  printLine("Player model", control.get(plyrlink::property::PlayerModel));
  // Read after the version query, since that is what refreshes the identification properties.
  if (control.get(plyrlink::property::DockingStation)) {
    // The station's query opens a link of its own.
    session.close();
    control.getDockingStationVersion();
    // The station's properties are read after its own query, in the same order as the player's
    // above.
    printLine("Station version", control.get(plyrlink::property::StationVersion));
    printLine("Station date", control.get(plyrlink::property::StationDate));
    printLine("Station model", control.get(plyrlink::property::StationModel));
  } else {
    printLine("Docking station", "");
  }
  return 0;
}

// Looks the song up in its directory's listing before asking for tags, so a wrong path and a song
// without tags end in different messages.
int runSongInfo(const ControlOptions& options, const InfoOptions& info) {
  ControlSession session(options);
  if (!session.ready() || !session.open(info.memory)) return 1;
  plyrlink::Client& control = session.control();
  // The player answers for a missing file as for a song without tags: the listing tells them
  // apart.
  const PlayerPath path = PlayerPath::parse(info.song);
  DirectoryCache directories(control, info.memory.selected());
  const DirectoryContents* contents = directories.contents(path.parent());
  if (!contents)
    return session.fail("no directory " + path.parent().text() + " in " + info.memory.name());
  const ListedEntry* entry = contents->find(path.leaf());
  // A directory of that name is refused just like a missing file.
  if (!entry || entry->directory)
    return session.fail("no file " + path.text() + " in " + info.memory.name());
  // The path sent carries the name as the listing spells it, not as the user typed it. The three
  // FromResult calls below read what this query left, so they must follow it.
  if (!control.getSongInfo(info.memory.selected(),
                           path.parent().child(entry->name()).transferText()))
    return session.fail("no song information for " + path.text());
  printLine("Title", control.titleFromResult());
  printLine("Album", control.albumFromResult());
  printLine("Artist", control.artistFromResult());
  return 0;
}
}  // namespace

void addInfoCommand(CLI::App& app, ControlOptions& options, int& exitCode) {
  // The callback runs when the command line is parsed, after this function has returned. It
  // therefore shares ownership of the option values, while options and exitCode are held by
  // reference and must outlive the parsing.
  auto info = std::make_shared<InfoOptions>();
  CLI::App* command = app.add_subcommand(
      "info", "Show the player's and docking station's version, or a song's title, album, artist");
  command->add_option("--song", info->song, "A song on the player, e.g. \\MUSIC\\SONG.MP3");
  info->memory.addTo(*command);
  command->callback([&options, &exitCode, info] {
    // An empty --song counts as none given and shows the player's identification.
    exitCode = info->song.empty() ? runInfo(options, *info) : runSongInfo(options, *info);
  });
}

}  // namespace plyr
