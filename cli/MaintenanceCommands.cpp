// Commands that reach below the player's files: a firmware upgrade.

#include <cstdio>
#include <memory>
#include <string>

#include "Commands.h"
#include "ControlSession.h"

namespace plyr {

namespace {
// The control sends a firmware image over USB, whatever link is chosen, and without asking the
// player for a version it may not report properly yet.
int runFirmware(const ControlOptions& options, const std::string& file) {
  ControlSession session(options);
  if (!session.ready()) return 1;
  if (!session.control().firmwareUpgrade(file))
    return session.fail("unable to send the firmware " + file);
  session.console.endProgress();
  std::printf("sent the firmware %s\n", file.c_str());
  return 0;
}
}  // namespace

void addMaintenanceCommands(CLI::App& app, ControlOptions& options, int& exitCode) {
  auto file = std::make_shared<std::string>();
  CLI::App* firmware = app.add_subcommand("firmware", "Send a firmware image to the player (USB)");
  firmware->add_option("FILE", *file, "The firmware image")->required()->check(CLI::ExistingFile);
  firmware->callback([&options, &exitCode, file] { exitCode = runFirmware(options, *file); });
}

}  // namespace plyr
