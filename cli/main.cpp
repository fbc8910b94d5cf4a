// plyr: manage a portable player from the command line.

#include <CLI/CLI.hpp>

#include "Commands.h"
#include "LinkOptions.h"

int main(int argc, char** argv) {
  CLI::App app{"plyr - manage a portable MP3 player over USB or the parallel port"};
  app.require_subcommand(1);
  app.fallthrough();
  plyr::LinkOptions link;
  link.addTo(app);
  app.add_flag("-v,--verbose", link.verbose, "Show the progress messages of the player");
  int exitCode = 0;
  plyr::addInfoCommand(app, link, exitCode);
  plyr::addListCommand(app, link, exitCode);
  plyr::addPutCommand(app, link, exitCode);
  plyr::addGetCommand(app, link, exitCode);
  plyr::addFileCommands(app, link, exitCode);
  plyr::addSettingsCommands(app, link, exitCode);
  plyr::addSc4ToWavCommand(app, exitCode);
  plyr::addMaintenanceCommands(app, link, exitCode);
  CLI11_PARSE(app, argc, argv);
  return exitCode;
}
