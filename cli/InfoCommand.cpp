#include "InfoCommand.h"

#include <cstdio>

#include "ConsoleNotifications.h"

namespace plyr {

namespace {
void printLine(const char* label, const std::string& value) {
  std::printf("%-16s %s\n", label, value.empty() ? "-" : value.c_str());
}

int runInfo(const LinkOptions& link) {
  ConsoleNotifications console(link.verbose);
  plyrlink::PlayerEngine engine;
  engine.setNotifications(&console);
  link.applyTo(engine);
  if (!engine.base_Connect()) {
    if (!console.failed()) std::fprintf(stderr, "plyr: unable to connect with the player\n");
    return 1;
  }
  const plyrlink::ProcessState& p = engine.process();
  printLine("Player version", p.playerVersion);
  printLine("Player date", p.playerDate);
  printLine("Player model", p.playerModel);
  if (engine.DockingStation) {
    printLine("Station version", p.stationVersion);
    printLine("Station date", p.stationDate);
    printLine("Station model", p.stationModel);
  } else {
    printLine("Docking station", "");
  }
  engine.base_Disconnect();
  return 0;
}
}  // namespace

void addInfoCommand(CLI::App& app, LinkOptions& link, int& exitCode) {
  CLI::App* info = app.add_subcommand("info", "Show the player's and docking station's version");
  info->callback([&link, &exitCode] { exitCode = runInfo(link); });
}

}  // namespace plyr
