// format and move: commands that work on a memory as a whole or between the two memories.

#include <unistd.h>

#include <cstdio>
#include <iostream>
#include <memory>
#include <optional>
#include <string>

#include "Commands.h"
#include "ControlSession.h"
#include "SafeText.h"
#include "files/PlayerListing.h"

namespace plyr {

namespace {
struct FormatOptions {
  MemoryOption memory;
  bool yes = false;
};

// The parser refuses both flags together, and runMove refuses neither, so past its first check
// exactly one is set.
struct MoveOptions {
  std::string name;
  bool toCard = false;
  bool toInternal = false;
};

// Only a person at a terminal can say yes; anything but y or yes is no.
bool confirmed(const MemoryOption& memory) {
  std::printf("Format %s of the player? Every file on it is lost. [y/N] ", memory.name());
  // The question ends without a line break, so a line-buffered stdout would hold it back while
  // getline waits.
  std::fflush(stdout);
  std::string answer;
  // End of input counts as no.
  if (!std::getline(std::cin, answer)) return false;
  return answer == "y" || answer == "Y" || answer == "yes" || answer == "YES";
}

// Settles consent before the link is opened, so a refusal never reaches the player. Returns 2 when
// consent cannot be asked for, 1 when it is refused or the opening fails, and 0 once formatted.
int runFormat(const ControlOptions& controlOptions, const FormatOptions& options) {
  if (!options.yes) {
    // Piped input is not read as an answer: "echo yes" into the command still ends here, and only
    // --yes gets past.
    if (!isatty(STDIN_FILENO)) {
      std::fprintf(stderr, "plyr: format erases %s; without a terminal to confirm, give --yes\n",
                   options.memory.name());
      return 2;
    }
    if (!confirmed(options.memory)) {
      std::printf("nothing formatted\n");
      return 1;
    }
  }
  ControlSession session(controlOptions);
  if (!session.ready() || !session.open(options.memory)) return 1;
  session.console.beginStep(std::string("Formatting ") + options.memory.name());
  const bool formatted = session.control().format(options.memory.selected());
  // Ended before the result is looked at, so the step is closed on failure as well.
  session.console.endStep();
  if (!formatted) return session.fail(std::string("unable to format ") + options.memory.name());
  session.console.endProgress();
  std::printf("formatted %s\n", options.memory.name());
  return 0;
}

// Finds the file in the source's root listing, closes the link, then has the control copy it by
// its short name. Nothing is deleted from the source. Wrong usage returns 2 before a session is
// made.
int runMove(const ControlOptions& controlOptions, const MoveOptions& options) {
  if (!options.toCard && !options.toInternal) {
    std::fprintf(stderr, "plyr: move needs --to-card or --to-internal\n");
    return 2;
  }
  MemoryOption source, target;
  // The source is the opposite of the target: --to-card leaves source.card false and sets
  // target.card.
  source.card = options.toInternal;
  target.card = options.toCard;
  const PlayerPath path = PlayerPath::parse(options.name);
  // transferTo gets a bare file name with no directory, so a path such as /MUSIC/SONG.MP3 cannot
  // be expressed and is refused here.
  if (!path.parent().isRoot()) {
    std::fprintf(stderr, "plyr: move takes a file of the root directory, not %s\n",
                 path.text().c_str());
    return 2;
  }
  const std::string name = path.leaf();
  ControlSession session(controlOptions);
  // The status, read as the link opens, tells the control whether the card is in place and
  // write-protected; the two listings give the file's date and show whether the target already
  // holds the name.
  if (!session.ready() || !session.open(source)) return 1;
  // This reference is used again after session.close(), so the client object has to outlast the
  // link it had open.
  plyrlink::Client& control = session.control();
  PlayerListing from(control, source.selected());
  // The target's listing object is dropped at once; its refresh matters for what the control
  // learns from it, as told above. Either refresh failing stops the copy.
  if (!from.refresh() || !PlayerListing(control, target.selected()).refresh())
    return session.fail("unable to list the memories");
  std::optional<ListedEntry> listed;
  // Stops at the first entry that answers to the name; listed stays empty when none does.
  for (int32_t i = 0, count = from.count(); i < count && !listed; ++i)
    if (ListedEntry entry = from.entry(i); entry.named(name)) listed = entry;
  if (!listed) {
    std::fprintf(stderr, "plyr: no file %s in the root of %s\n", name.c_str(), source.name());
    return 1;
  }
  // The transfer opens and closes a link of its own.
  session.close();
  session.console.beginItem(terminalSafe(listed->name()), 1, 0);
  // Passes the short name from the listing, not what the user typed, which may have been the long
  // name.
  if (!control.transferTo(target.selected(), listed->shortName))
    return session.fail("unable to copy " + options.name + " to " + target.name());
  session.console.endProgress();
  std::printf("copied %s to %s (%s keeps its copy)\n", terminalSafe(listed->name()).c_str(),
              target.name(), source.name());
  return 0;
}
}  // namespace

void addMemoryCommands(CLI::App& app, ControlOptions& options, int& exitCode) {
  // Shared with the callback, as the parser writes to the fields and runs the callback after this
  // function has returned.
  auto format = std::make_shared<FormatOptions>();
  CLI::App* formatCommand =
      app.add_subcommand("format", "Format a memory: every file on it is lost");
  format->memory.addTo(*formatCommand);
  formatCommand->add_flag("--yes", format->yes,
                          "Format without asking (needed without a terminal)");
  // The callback returns nothing to the parser, so the result travels out through exitCode.
  formatCommand->callback(
      [&options, &exitCode, format] { exitCode = runFormat(options, *format); });

  auto move = std::make_shared<MoveOptions>();
  CLI::App* moveCommand =
      app.add_subcommand("move",
                         "Copy a file of the root directory into the other memory (the control's "
                         "transfer; the source keeps its copy)");
  moveCommand->add_option("NAME", move->name, "File on the player, e.g. SONG.MP3")->required();
  auto* toCard =
      moveCommand->add_flag("--to-card", move->toCard, "From the internal memory to the card");
  auto* toInternal = moveCommand->add_flag("--to-internal", move->toInternal,
                                           "From the card to the internal memory");
  // Rules out both flags at once but not the lack of both, which runMove checks.
  toCard->excludes(toInternal);
  moveCommand->callback([&options, &exitCode, move] { exitCode = runMove(options, *move); });
}

}  // namespace plyr
