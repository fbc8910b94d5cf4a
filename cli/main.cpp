// plyr: manage a portable player from the command line, as a container of the player control.

#include <CLI/CLI.hpp>
#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "CommandLine.h"
#include "Commands.h"
#include "plyrlink_client.hpp"
#include "ControlOptions.h"

namespace {
bool asksForHelpOrVersion(const std::vector<std::string>& args) {
  return std::any_of(args.begin(), args.end(), [](const std::string& arg) {
    return arg == "-h" || arg == "--help" || arg == "--version";
  });
}
}  // namespace

int main(int argc, char** argv) {
  // Each line reaches a pipe as soon as it is written, as on a terminal.
  std::setvbuf(stdout, nullptr, _IOLBF, 0);
  CLI::App app{"plyr - manage a portable MP3 player over USB or the parallel port", "plyr"};
  // The formatter and fallthrough are set before any command is added, because CLI11 hands them to
  // a subcommand when it is made. With fallthrough, an option the command does not know goes up to
  // app, so -v may also follow the command.
  app.formatter(plyr::helpFormatter());
  app.require_subcommand(1);
  app.fallthrough();
  app.set_version_flag("--version", "plyr " PLYR_VERSION);
  plyr::ControlOptions options;
  app.add_flag("-v,--verbose", options.verbose, "Show the progress messages of the player");
  options.addTo(app);
  // The commands' callbacks write their result here through a reference while parse runs.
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
  plyr::addDevicesCommand(app, exitCode);
  plyr::addHelpCommand(app, exitCode);
  const std::vector<std::string> args(argv + 1, argv + argc);
  // The command word is looked at before the parse, so that a wrong or absent one gets plyr's own
  // message. The list of names is taken from app, so the commands must have been added by now.
  const std::string command = plyr::commandWord(app, args);
  const std::vector<std::string> commands = plyr::commandNames(app);
  if (!command.empty() && std::find(commands.begin(), commands.end(), command) == commands.end()) {
    std::fprintf(stderr, "plyr: %s\n", plyr::unknownCommandMessage(command, commands).c_str());
    return 2;
  }
  // Help and version need no command: they go on to parse, which throws them as a ParseError that
  // exits with 0.
  if (command.empty() && !asksForHelpOrVersion(args)) {
    std::fprintf(stderr, "plyr: a command is required; plyr help lists them\n");
    return 2;
  }
  try {
    // CLI11 runs the chosen command's callback inside parse, which is why a ClientError is caught
    // around it.
    app.parse(argc, argv);
  } catch (const CLI::ParseError& error) {
    // Help ends with 0; any mistake in the arguments with 2.
    return app.exit(error) == 0 ? 0 : 2;
  } catch (const plyrlink::ClientError& error) {
    std::fprintf(stderr, "plyr: %s\n", error.what());
    return 1;
  }
  return exitCode;
}
