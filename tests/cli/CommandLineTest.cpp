// plyr's command line around its commands: the command a user meant, the word that names the
// command among the global options, and the order of the main help.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "CommandLine.h"
#include "ControlOptions.h"

namespace {

// Tests how plyr reads a command line before any command runs, and how it lays out its help. Edit
// distance is checked by itself first, then the suggestions and the error text for a mistyped
// command, using this list of names as the candidates. The last two tests build a CLI::App with
// the global options, since finding the command word and ordering the help both depend on what has
// been added to the app.
const std::vector<std::string> kCommands = {"info",  "status", "ls",      "put",   "get",
                                            "rm",    "mv",     "mkdir",   "rmdir", "reorder",
                                            "label", "format", "devices", "help"};

TEST(CommandLineTest, EditDistanceCountsInsertionsDeletionsChangesAndSwaps) {
  // Swapping two neighbours costs one step, not two: sl to ls is 1, and abcd to badc is two swaps.
  // Either string may be empty, which costs the length of the other.
  const std::tuple<const char*, const char*, size_t> cases[] = {
      {"ls", "ls", 0},       {"lst", "ls", 1},      {"l", "ls", 1},
      {"sl", "ls", 1},       {"", "put", 3},        {"kitten", "sitting", 3},
      {"mkdri", "mkdir", 1}, {"rmdir", "mkdir", 2}, {"format", "fromat", 1},
      {"abcd", "badc", 2},
  };
  for (const auto& [a, b, distance] : cases) {
    EXPECT_EQ(plyr::editDistance(a, b), distance) << a << " " << b;
    // The distance must be the same in both directions.
    EXPECT_EQ(plyr::editDistance(b, a), distance) << b << " " << a;
  }
}

TEST(CommandLineTest, AnUnknownCommandGetsTheClosestOneSuggested) {
  const std::pair<const char*, const char*> cases[] = {
      {"lst", "ls"},         {"pu", "put"},         {"gett", "get"},     {"statsu", "status"},
      {"reoder", "reorder"}, {"device", "devices"}, {"formt", "format"}, {"mkdri", "mkdir"},
      {"sl", "ls"},          {"xyzzy", nullptr},    {"delete", nullptr}, {"q", nullptr},
  };
  for (const auto& [word, suggestion] : cases) {
    const auto closest = plyr::closestCommand(word, kCommands);
    // A null suggestion means none may be offered, as for delete, which is too far from every
    // command. The message dereferences closest, but gtest evaluates it just when the check fails,
    // and then there is a value.
    if (suggestion == nullptr)
      EXPECT_FALSE(closest) << word << " -> " << *closest;
    else
      EXPECT_EQ(closest.value_or("(none)"), suggestion) << word;
  }
  EXPECT_EQ(plyr::unknownCommandMessage("lst", kCommands),
            "unknown command 'lst' (did you mean 'ls'?); see plyr help");
  EXPECT_EQ(plyr::unknownCommandMessage("xyzzy", kCommands),
            "unknown command 'xyzzy'; see plyr help");
}

TEST(CommandLineTest, TheCommandWordSkipsTheGlobalOptionsAndTheirValues) {
  CLI::App app;
  plyr::ControlOptions options;
  // The options must be added before commandWord is called: the app tells it that --lpt takes a
  // value, so the 2 after it is skipped, while --usb takes none.
  options.addTo(app);
  app.add_flag("-v,--verbose", options.verbose, "");
  const std::pair<std::vector<std::string>, const char*> cases[] = {
      {{"ls"}, "ls"},
      {{"lst", "/MUSIC"}, "lst"},
      {{"--usb", "-v", "put", "a.mp3"}, "put"},
      {{"--lpt", "2", "--retry", "3", "info"}, "info"},
      {{"--lpt=2", "get", "x"}, "get"},
      {{"--connect-timeout", "4000", "ls"}, "ls"},
      {{"--usb"}, ""},
      {{}, ""},
      {{"--", "ls"}, "ls"},
  };
  // The arguments are never parsed here, so an unknown word such as lst is still returned; with no
  // command the result is empty.
  for (const auto& [args, word] : cases) EXPECT_EQ(plyr::commandWord(app, args), word);
}

TEST(CommandLineTest, TheMainHelpPutsTheLinkTuningAfterTheCommands) {
  CLI::App app{"plyr"};
  // Set before the subcommand is added, because a CLI11 subcommand takes over its parent's
  // formatter when it is created. The last check needs ls to use this formatter too.
  app.formatter(plyr::helpFormatter());
  plyr::ControlOptions options;
  app.add_flag("-v,--verbose", options.verbose, "Show the progress messages of the player");
  options.addTo(app);
  app.add_subcommand("ls", "List a directory");
  int exitCode = 0;
  plyr::addHelpCommand(app, exitCode);
  const std::string help = app.help();
  // Each find gives the position of the first occurrence, so comparing positions checks the order
  // of the sections.
  const size_t verbose = help.find("--verbose");
  const size_t usb = help.find("--usb");
  const size_t ls = help.find("List a directory");
  const size_t tuning = help.find(plyr::kLinkTuningGroup);
  const size_t timeout = help.find("--connect-timeout");
  const size_t examples = help.find("Examples:");
  // This also guards the texts expected before it: a missing one gives npos, the largest size_t,
  // which fails its less-than check.
  ASSERT_NE(timeout, std::string::npos) << help;
  EXPECT_LT(verbose, usb) << help;
  EXPECT_LT(usb, ls) << help;
  EXPECT_LT(ls, tuning) << help;
  EXPECT_LT(tuning, timeout) << help;
  EXPECT_LT(timeout, examples) << help;
  EXPECT_NE(help.find("plyr ls /MUSIC"), std::string::npos) << help;
  // A command's own help is the usual one, without the examples.
  EXPECT_EQ(app.get_subcommand("ls")->help().find("Examples:"), std::string::npos);
}

}  // namespace
