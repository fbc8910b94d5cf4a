#include <cstdio>

#include "Commands.h"
#include "PlayerSession.h"

namespace plyr {

namespace {
struct LabelOptions {
  MemoryOption memory;
  std::string label;
};

int runStatus(const LinkOptions& link) {
  PlayerSession session(link);
  if (!session.connect()) return 1;
  if (!session.engine.base_GetPlayerStatus())
    return session.fail("unable to read the player's status");
  const plyrlink::ProcessState& p = session.engine.process();
  std::printf("%-16s %s\n", "Player model", p.playerModel.c_str());
  std::printf("%-16s %u\n", "Play mode", p.playerMode);
  std::printf("%-16s %u\n", "Play order", p.playerOrder);
  std::printf("%-16s %u\n", "Volume", p.playerVolume);
  std::printf("%-16s %s\n", "Card",
              !p.cardPresent                  ? "absent"
              : p.cardUnusable                ? "unusable (corrupted or wrongly formatted)"
              : session.engine.WriteProtected ? "present, write-protected"
                                              : "present");
  std::printf("%-16s %s\n", "Card ECC by PC", p.eccMode ? "yes" : "no");
  std::printf("%-16s %s\n", "Current file",
              p.playerFileName.empty() ? "-" : p.playerFileName.c_str());
  return 0;
}

int runLabel(const LinkOptions& link, const LabelOptions& options) {
  PlayerSession session(link);
  if (!session.connect()) return 1;
  if (!session.engine.base_SetVolumeLabel(options.memory.selector(), options.label))
    return session.fail("unable to set the volume label");
  std::printf("label set to \"%s\"\n", options.label.c_str());
  return 0;
}

int runClock(const LinkOptions& link) {
  PlayerSession session(link);
  if (!session.connect()) return 1;
  if (!session.engine.base_SetDateTime())
    return session.fail("this player has no clock that can be set, or it refused the time");
  std::printf("player clock set to the PC's local time\n");
  return 0;
}
}  // namespace

void addSettingsCommands(CLI::App& app, LinkOptions& link, int& exitCode) {
  CLI::App* status = app.add_subcommand("status", "Show the player's status");
  status->callback([&link, &exitCode] { exitCode = runStatus(link); });

  auto options = std::make_shared<LabelOptions>();
  CLI::App* label = app.add_subcommand("label", "Set the volume label of a memory");
  options->memory.addTo(*label);
  label->add_option("LABEL", options->label, "The new label (up to 11 characters)")
      ->required()
      ->check(CLI::Validator(
          [](std::string& text) {
            return text.size() <= 11 ? std::string() : std::string("at most 11 characters");
          },
          "LABEL"));
  label->callback([&link, &exitCode, options] { exitCode = runLabel(link, *options); });

  CLI::App* clock = app.add_subcommand("clock", "Set the player's clock to the PC's local time");
  clock->callback([&link, &exitCode] { exitCode = runClock(link); });
}

}  // namespace plyr
