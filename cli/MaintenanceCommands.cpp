// Commands that reach below the player's files: a firmware upgrade.

#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>

#include "Commands.h"
#include "PlayerSession.h"

namespace plyr {

namespace {
constexpr int kInternalMemory = 2;

// A firmware image goes over USB to a player that may not identify itself properly yet, so the
// connection skips the version check.
int runFirmware(const LinkOptions& link, const std::string& file) {
  PlayerSession session(link);
  session.engine.LinkKind = plyrlink::kLinkUsb;
  session.engine.m_ignoreVersion = 1;
  if (!session.connect()) return 1;
  if (!session.engine.base_FirmwareUpgrade(kInternalMemory, file))
    return session.fail("unable to send the firmware " + file);
  session.console.endProgress();
  std::printf("sent the firmware %s\n", file.c_str());
  return 0;
}
}  // namespace

void addMaintenanceCommands(CLI::App& app, LinkOptions& link, int& exitCode) {
  auto file = std::make_shared<std::string>();
  CLI::App* firmware = app.add_subcommand("firmware", "Send a firmware image to the player (USB)");
  firmware->add_option("FILE", *file, "The firmware image")->required()->check(CLI::ExistingFile);
  firmware->callback([&link, &exitCode, file] { exitCode = runFirmware(link, *file); });
}

}  // namespace plyr
