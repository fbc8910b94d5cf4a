// info: the player's identification, or with --song the tags of a song it holds.

#include <cstdio>

#include "Commands.h"
#include "ControlSession.h"
#include "PlayerDirectories.h"
#include "PlayerPath.h"

namespace plyr {

namespace {
struct InfoOptions {
  std::string song;
  MemoryOption memory;
};

void printLine(const char* label, const std::string& value) {
  std::printf("%-16s %s\n", label, value.empty() ? "-" : value.c_str());
}

int runInfo(const ControlOptions& options, const InfoOptions& info) {
  ControlSession session(options);
  if (!session.ready() || !session.open(info.memory)) return 1;
  ControlClient& control = session.control;
  // The version query identifies the player and refreshes the identification properties.
  if (control.callText("GetPlayerVersion").empty())
    return session.fail("unable to connect with the player");
  printLine("Player version", control.getText("PlayerVersion"));
  printLine("Player date", control.getText("PlayerDate"));
  printLine("Player model", control.getText("PlayerModel"));
  if (control.getBool("DockingStation")) {
    // The station's query opens a link of its own.
    session.close();
    control.callText("GetDockingStationVersion");
    printLine("Station version", control.getText("StationVersion"));
    printLine("Station date", control.getText("StationDate"));
    printLine("Station model", control.getText("StationModel"));
  } else {
    printLine("Docking station", "");
  }
  return 0;
}

int runSongInfo(const ControlOptions& options, const InfoOptions& info) {
  ControlSession session(options);
  if (!session.ready() || !session.open(info.memory)) return 1;
  ControlClient& control = session.control;
  // The player answers for a missing file as for a song without tags: the listing tells them
  // apart.
  const std::string path = fromRoot(info.song);
  PlayerDirectories directories(control, info.memory);
  const DirectoryContents* contents =
      directories.state(parentOf(path)) == PlayerDirectories::State::present
          ? directories.contents(parentOf(path))
          : nullptr;
  if (!contents)
    return session.fail("no directory " + parentOf(path) + " in " + info.memory.name());
  const ListedEntry* entry = contents->find(leafOf(path));
  if (!entry || entry->directory)
    return session.fail("no file " + path + " in " + info.memory.name());
  if (!control.callBool(info.memory.member("GetSongInfoFrom"),
                        CallArgs().text(inDirectory(parentOf(path), entry->name()))))
    return session.fail("no song information for " + path);
  printLine("Title", control.callText("GetTitleFromResult"));
  printLine("Album", control.callText("GetAlbumFromResult"));
  printLine("Artist", control.callText("GetArtistFromResult"));
  return 0;
}
}  // namespace

void addInfoCommand(CLI::App& app, ControlOptions& options, int& exitCode) {
  auto info = std::make_shared<InfoOptions>();
  CLI::App* command = app.add_subcommand(
      "info", "Show the player's and docking station's version, or a song's title, album, artist");
  command->add_option("--song", info->song, "A song on the player, e.g. \\MUSIC\\SONG.MP3");
  info->memory.addTo(*command);
  command->callback([&options, &exitCode, info] {
    exitCode = info->song.empty() ? runInfo(options, *info) : runSongInfo(options, *info);
  });
}

}  // namespace plyr
