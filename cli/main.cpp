// plyr: manage a portable player from the command line, as a container of the player control.

#include <CLI/CLI.hpp>
#include <cstdio>

#include "Commands.h"
#include "ControlClient.h"
#include "ControlOptions.h"

int main(int argc, char** argv) {
  CLI::App app{"plyr - manage a portable MP3 player over USB or the parallel port"};
  app.require_subcommand(1);
  app.fallthrough();
  plyr::ControlOptions options;
  options.addTo(app);
  app.add_flag("-v,--verbose", options.verbose, "Show the progress messages of the player");
  int exitCode = 0;
  plyr::addInfoCommand(app, options, exitCode);
  plyr::addListCommand(app, options, exitCode);
  plyr::addPutCommand(app, options, exitCode);
  plyr::addGetCommand(app, options, exitCode);
  plyr::addFileCommands(app, options, exitCode);
  plyr::addMemoryCommands(app, options, exitCode);
  plyr::addSettingsCommands(app, options, exitCode);
  plyr::addSc4ToWavCommand(app, options, exitCode);
  plyr::addMaintenanceCommands(app, options, exitCode);
  plyr::addRegistrationCommands(app, exitCode);
  plyr::addMountCommands(app, options, exitCode);
  try {
    app.parse(argc, argv);
  } catch (const CLI::ParseError& error) {
    // Help ends with 0; any mistake in the arguments with 2.
    return app.exit(error) == 0 ? 0 : 2;
  } catch (const plyr::DispatchError& error) {
    std::fprintf(stderr, "plyr: %s\n", error.what());
    return 1;
  }
  return exitCode;
}
