#pragma once
// What plyr does with its command line before and around the subcommands: the help's layout,
// the answer to a command it does not know, help CMD.

#include <CLI/CLI.hpp>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace plyr {

// The main help: the everyday options, the link choice, the commands, then the link tuning in a
// group of its own and examples; a command's own help as usual.
std::shared_ptr<CLI::Formatter> helpFormatter();
// The examples and pointers at the end of the main help (a command's own help has none).
extern const char* const kHelpFooter;

// The edits (insert, delete, change a letter, swap two neighbours) that turn a into b, for
// suggesting a command.
size_t editDistance(const std::string& a, const std::string& b);
// The command closest to word, when one is close enough to be what was meant.
std::optional<std::string> closestCommand(const std::string& word,
                                          const std::vector<std::string>& commands);

// The first word of args (argv without the program) that is neither an option of app nor an
// option's value: the command the user asked for. Empty when there is none.
std::string commandWord(const CLI::App& app, const std::vector<std::string>& args);

// The names of app's subcommands.
std::vector<std::string> commandNames(const CLI::App& app);
// "unknown command 'lst' (did you mean 'ls'?)", or without the suggestion.
std::string unknownCommandMessage(const std::string& word,
                                  const std::vector<std::string>& commands);

// The help subcommand: help for plyr, or for one command (help CMD).
void addHelpCommand(CLI::App& app, int& exitCode);

}  // namespace plyr
