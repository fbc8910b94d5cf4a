/*
 * Adds three subcommands to a CLI11 app: one prints the player's status, one sets a volume label,
 * one sets the clock. addSettingsCommands only registers options and callbacks; the work happens
 * when the parser runs a callback, which stores the run function's result in the caller's
 * exitCode. Each run function opens its own ControlSession, returns 1 if that is not ready, and
 * hands a refused step to session.fail for the exit code.
 */
#include <cstdio>

#include "Commands.h"
#include "ControlSession.h"

namespace plyr {

namespace {
struct LabelOptions {
  MemoryOption memory;
  std::string label;
};

int runStatus(const ControlOptions& options) {
  ControlSession session(options);
  if (!session.ready()) return 1;
  plyrlink::Client& control = session.control();
  // The properties are printed only after this call has succeeded, so a failed read gives an error
  // and not a half-filled table.
  if (!control.getPlayerStatus())
    return session.fail("unable to read the player's status");
  // Setting an identification property makes it the control's current value.
  control.set(plyrlink::property::PlayerModel, "");
  std::printf("%-16s %s\n", "Player model", control.get(plyrlink::property::PlayerModel).c_str());
  std::printf("%-16s %d\n", "Play mode", control.get(plyrlink::property::PlayerMode));
  std::printf("%-16s %d\n", "Play order", control.get(plyrlink::property::PlayerOrder));
  std::printf("%-16s %d\n", "Volume", control.get(plyrlink::property::PlayerVolume));
  std::printf("%-16s %s\n", "Card", control.get(plyrlink::property::PlayerCard) ? "present" : "absent");
  std::printf("%-16s %s\n", "Card ECC by PC", control.get(plyrlink::property::PlayerECC) ? "yes" : "no");
  const std::string current = control.get(plyrlink::property::PlayerFileName);
  std::printf("%-16s %s\n", "Current file", current.empty() ? "-" : current.c_str());
  return 0;
}

int runLabel(const ControlOptions& options, const LabelOptions& label) {
  ControlSession session(options);
  if (!session.ready()) return 1;
  if (!session.control().setVolumeLabel(label.memory.selected(), label.label))
    return session.fail("unable to set the volume label");
  std::printf("label set to \"%s\"\n", label.label.c_str());
  return 0;
}

int runClock(const ControlOptions& options) {
  ControlSession session(options);
  if (!session.ready()) return 1;
  if (!session.control().setTimerInPD())
    return session.fail("this player has no clock that can be set, or it refused the time");
  std::printf("player clock set to the PC's local time\n");
  return 0;
}
}  // namespace

void addSettingsCommands(CLI::App& app, ControlOptions& options, int& exitCode) {
  CLI::App* status = app.add_subcommand("status", "Show the player's status");
  // options and exitCode are captured by reference and used during parsing, so the caller must
  // keep both alive until parsing is over.
  status->callback([&options, &exitCode] { exitCode = runStatus(options); });

  // Shared ownership keeps the parsed values alive: the option and the callback use them after
  // this function has returned, and the callback's copy of the pointer holds them.
  auto label = std::make_shared<LabelOptions>();
  CLI::App* labelCommand = app.add_subcommand("label", "Set the volume label of a memory");
  label->memory.addTo(*labelCommand);
  labelCommand->add_option("LABEL", label->label, "The new label (up to 11 characters)")
      ->required()
      ->check(CLI::Validator(
          [](std::string& text) {
            // CLI11 takes an empty string from a validator as acceptance and other text as the
            // error to show, so 11 bytes pass and 12 are refused.
            return text.size() <= 11 ? std::string() : std::string("at most 11 characters");
          },
          "LABEL"));
  labelCommand->callback([&options, &exitCode, label] { exitCode = runLabel(options, *label); });

  CLI::App* clock = app.add_subcommand("clock", "Set the player's clock to the PC's local time");
  clock->callback([&options, &exitCode] { exitCode = runClock(options); });
}

}  // namespace plyr
