/*
 * Lays out the main help, finds the command word among the raw arguments and answers a mistyped
 * command with a suggestion. The suggestion comes from an edit distance between the word and the
 * names of the subcommands. The help subcommand ties these together: it prints the main help, a
 * command's own help, or the same unknown-command message with exit code 2.
 */
#include "CommandLine.h"

#include <algorithm>
#include <cstdio>
#include <sstream>

#include "ControlOptions.h"

namespace plyr {

const char* const kHelpFooter =
    "Examples:\n"
    "  plyr ls /MUSIC                       list /MUSIC of the internal memory\n"
    "  plyr ls --card --json /              the card's root, as JSON for a script\n"
    "  plyr put --dir /MUSIC song.mp3       copy a song into /MUSIC\n"
    "  plyr get /MUSIC/song.mp3 ~/Music     copy it back to the PC\n"
    "  plyr reorder /MUSIC/song.mp3 0       make it the first song of /MUSIC\n"
    "  PLYRLINK_DEVICE=sim:/tmp/player plyr info\n"
    "                                       try plyr on the simulated player\n"
    "\n"
    "plyr help COMMAND shows a command's own options; plyr devices shows the players and\n"
    "parallel ports this machine has.\n";

namespace {
class PlyrFormatter final : public CLI::Formatter {
 public:
  std::string make_help(const CLI::App* app, std::string name,
                        CLI::AppFormatMode mode) const override {
    // Subcommands and the other help modes keep the library's layout; only the program's own
    // normal help is rearranged below.
    if (app->get_parent() != nullptr || mode != CLI::AppFormatMode::Normal)
      return CLI::Formatter::make_help(app, std::move(name), mode);
    std::ostringstream out;
    out << make_description(app) << make_usage(app, name) << make_positionals(app);
    // The tuning group is left out here because it is printed after the subcommands; without the
    // test it would show twice.
    for (const std::string& group : app->get_groups())
      if (group != kLinkTuningGroup) out << group_of(app, group);
    out << make_subcommands(app, mode) << group_of(app, kLinkTuningGroup) << '\n' << kHelpFooter;
    return out.str();
  }

 private:
  std::string group_of(const CLI::App* app, const std::string& group) const {
    // Positionals are filtered out since make_positionals has listed them already. A group with
    // nothing left gives no text, so no bare heading appears.
    const std::vector<const CLI::Option*> options = app->get_options(
        [&group](const CLI::Option* o) { return o->get_group() == group && o->nonpositional(); });
    return options.empty() ? "" : make_group(group, false, options) + "\n";
  }
};
}  // namespace

std::shared_ptr<CLI::Formatter> helpFormatter() {
  auto formatter = std::make_shared<PlyrFormatter>();
  formatter->column_width(40);
  return formatter;
}

// Fills the table row by row and keeps just three rows, as a swap looks two rows back. "sl"
// against "ls" gives 1 through the swap, where two changed letters would give 2. If a is empty the
// loop does not run and the result is the length of b.
size_t editDistance(const std::string& a, const std::string& b) {
  // Rows i-2, i-1 and i of the table of distances between prefixes.
  std::vector<size_t> before(b.size() + 1), above(b.size() + 1), row(b.size() + 1);
  // The row for an empty prefix of a: reaching j letters of b takes j insertions.
  for (size_t j = 0; j <= b.size(); ++j) above[j] = j;
  for (size_t i = 1; i <= a.size(); ++i) {
    row[0] = i;
    for (size_t j = 1; j <= b.size(); ++j) {
      row[j] =
          std::min({above[j] + 1, row[j - 1] + 1, above[j - 1] + (a[i - 1] == b[j - 1] ? 0 : 1)});
      if (i > 1 && j > 1 && a[i - 1] == b[j - 2] && a[i - 2] == b[j - 1])
        row[j] = std::min(row[j], before[j - 2] + 1);  // two neighbours swapped
    }
    // After both swaps before holds row i-1, above holds row i, and row holds the oldest one, to
    // be overwritten. That is why the result is read from above, not from row.
    std::swap(before, above);
    std::swap(above, row);
  }
  return above[b.size()];
}

std::optional<std::string> closestCommand(const std::string& word,
                                          const std::vector<std::string>& commands) {
  // Close enough: a third of the word's letters wrong, and at least one allowed.
  const size_t allowed = std::max<size_t>(1, word.size() / 3);
  std::optional<std::string> best;
  // One more than allowed, so the strict comparison below accepts a distance of exactly allowed.
  // "lst" has 3 letters, so 1 is allowed and "ls" at distance 1 passes; a word of 6 letters may be
  // 2 away. On a tie the earlier command stays.
  size_t bestDistance = allowed + 1;
  for (const std::string& command : commands) {
    const size_t distance = editDistance(word, command);
    if (distance < bestDistance) {
      best = command;
      bestDistance = distance;
    }
  }
  return best;
}

std::string commandWord(const CLI::App& app, const std::vector<std::string>& args) {
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    // After "--" the next argument is taken as the word even if it begins with a dash.
    if (arg == "--") return i + 1 < args.size() ? args[i + 1] : "";
    // A lone "-" counts as a word, not as an option.
    if (arg.size() < 2 || arg[0] != '-') return arg;
    // The value is part of this argument, so the next one must not be skipped.
    if (arg.find('=') != std::string::npos) continue;
    const CLI::Option* option = app.get_option_no_throw(arg);
    // Flags expect no value and skip nothing. An option app does not know is treated like a flag,
    // so the argument after it is looked at next.
    if (option && option->get_items_expected_min() > 0) ++i;  // its value
  }
  return "";
}

std::vector<std::string> commandNames(const CLI::App& app) {
  std::vector<std::string> names;
  // The empty filter asks for all defined subcommands; the overload without arguments would give
  // only those parsed.
  for (const CLI::App* command : app.get_subcommands({})) names.push_back(command->get_name());
  return names;
}

std::string unknownCommandMessage(const std::string& word,
                                  const std::vector<std::string>& commands) {
  std::string message = "unknown command '" + word + "'";
  if (const auto suggestion = closestCommand(word, commands))
    message += " (did you mean '" + *suggestion + "'?)";
  return message + "; see plyr help";
}

void addHelpCommand(CLI::App& app, int& exitCode) {
  // The option writes into this string during parsing, after this function has returned; the
  // callback's copy of the pointer keeps it alive. app and exitCode are held by reference and must
  // outlive the parsing.
  auto topic = std::make_shared<std::string>();
  CLI::App* help = app.add_subcommand("help", "Show this help, or a command's own (help CMD)");
  help->add_option("CMD", *topic, "A command of plyr");
  help->callback([&app, &exitCode, topic] {
    // app.help() would show the help of the command that runs, this one.
    if (topic->empty()) {
      std::fputs(app.get_formatter()->make_help(&app, "plyr", CLI::AppFormatMode::Normal).c_str(),
                 stdout);
      return;
    }
    for (const CLI::App* command : app.get_subcommands({})) {
      if (command->get_name() != *topic) continue;
      std::fputs(command->help("plyr").c_str(), stdout);
      return;
    }
    std::fprintf(stderr, "plyr: %s\n", unknownCommandMessage(*topic, commandNames(app)).c_str());
    // Set only for an unknown topic; when help was printed exitCode stays as the caller left it.
    exitCode = 2;
  });
}

}  // namespace plyr
