#include <cstdio>

#include "Commands.h"
#include "PlayerSession.h"

namespace plyr {

namespace {
void printLine(const char* label, const std::string& value) {
  std::printf("%-16s %s\n", label, value.empty() ? "-" : value.c_str());
}

int runInfo(const LinkOptions& link) {
  PlayerSession session(link);
  if (!session.connect()) return 1;
  const plyrlink::ProcessState& p = session.engine.process();
  printLine("Player version", p.playerVersion);
  printLine("Player date", p.playerDate);
  printLine("Player model", p.playerModel);
  if (session.engine.DockingStation) {
    printLine("Station version", p.stationVersion);
    printLine("Station date", p.stationDate);
    printLine("Station model", p.stationModel);
  } else {
    printLine("Docking station", "");
  }
  return 0;
}
}  // namespace

void addInfoCommand(CLI::App& app, LinkOptions& link, int& exitCode) {
  CLI::App* info = app.add_subcommand("info", "Show the player's and docking station's version");
  info->callback([&link, &exitCode] { exitCode = runInfo(link); });
}

}  // namespace plyr
