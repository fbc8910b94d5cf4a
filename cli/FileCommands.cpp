// rm, mv, mkdir, rmdir and reorder: the commands that change what a memory of the player holds.

#include <cstdio>
#include <memory>
#include <string>
#include <utility>

#include "Commands.h"
#include "ControlSession.h"
#include "PlayerNameCheck.h"
#include "platform/CodePage.h"

namespace plyr {

namespace {
constexpr int kLastPosition = 255;  // the player takes the position as one byte

struct FileOptions {
  MemoryOption memory;
  std::string name;     // NAME or DIR
  std::string newName;  // mv
  int position = 0;     // reorder
};

// A path of the player from the root: backslashes, one at the start, none at the end.
std::string fromRoot(const std::string& typed) {
  std::string path = playerPath(typed);
  while (path.size() > 1 && path.back() == '\\') path.pop_back();
  if (path.empty() || path.front() != '\\') path.insert(path.begin(), '\\');
  return path;
}

std::string leafOf(const std::string& path) {
  const size_t slash = path.find_last_of('\\');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Empty when the player's FAT can hold the name; otherwise why not.
std::string nameProblem(const std::string& utf8Name) {
  std::string problem = playerNameProblem(utf8Name);
  if (problem.empty() && plyrlink::toUtf8(plyrlink::fromUtf8(utf8Name)) != utf8Name)
    problem = "the name holds characters the player's code page cannot store";
  return problem;
}

// Reads the status before a change of the card, which tells the control whether the card is
// write-protected, so that such a card refuses the change before anything is sent.
bool start(ControlSession& session, const FileOptions& options) {
  if (!session.ready()) return false;
  if (!options.memory.card || session.control.callBool("GetPlayerStatus")) return true;
  session.fail("unable to read the player's status");
  return false;
}

// Runs one member on NAME (and its further arguments); prints done when it succeeds.
int change(const ControlOptions& controlOptions, const FileOptions& options,
           const std::string& verb, CallArgs args, const std::string& failure,
           const std::string& done) {
  ControlSession session(controlOptions);
  if (!start(session, options)) return 1;
  if (!session.control.callBool(options.memory.member(verb), std::move(args)))
    return session.fail(failure);
  session.console.endProgress();
  std::printf("%s\n", done.c_str());
  return 0;
}

int runRemove(const ControlOptions& controlOptions, const FileOptions& options) {
  const std::string name = fromRoot(options.name);
  return change(controlOptions, options, "DeleteFileIn", CallArgs().text(name),
                "unable to remove " + options.name, "removed " + name);
}

int runRename(const ControlOptions& controlOptions, const FileOptions& options) {
  if (options.newName.find_first_of("/\\") != std::string::npos) {
    std::fprintf(stderr, "plyr: NEWNAME is a name in the file's own directory, not a path\n");
    return 2;
  }
  if (const std::string problem = nameProblem(options.newName); !problem.empty()) {
    std::fprintf(stderr, "plyr: cannot rename to %s: %s\n", options.newName.c_str(),
                 problem.c_str());
    return 2;
  }
  const std::string name = fromRoot(options.name);
  return change(controlOptions, options, "RenameIn", CallArgs().text(name).text(options.newName),
                "unable to rename " + options.name, "renamed " + name + " to " + options.newName);
}

// The control reports every failure of a directory member, except that the player keeps no
// directories at all.
int directoryChange(const ControlOptions& controlOptions, const FileOptions& options,
                    const std::string& verb, const std::string& path, const std::string& failure,
                    const std::string& done) {
  ControlSession session(controlOptions);
  if (!start(session, options)) return 1;
  if (!session.control.callBool(options.memory.member(verb), CallArgs().text(path))) {
    if (!session.console.failed())
      return session.fail("the " + session.control.getText("PlayerModel") +
                          " keeps no directories");
    return session.fail(failure);
  }
  session.console.endProgress();
  std::printf("%s\n", done.c_str());
  return 0;
}

int runMakeDir(const ControlOptions& controlOptions, const FileOptions& options) {
  const std::string path = fromRoot(options.name);
  if (const std::string problem = nameProblem(leafOf(path)); !problem.empty()) {
    std::fprintf(stderr, "plyr: cannot make %s: %s\n", options.name.c_str(), problem.c_str());
    return 2;
  }
  return directoryChange(controlOptions, options, "MakeDirIn", path,
                         "unable to make the directory " + options.name, "made directory " + path);
}

int runRemoveDir(const ControlOptions& controlOptions, const FileOptions& options) {
  const std::string path = fromRoot(options.name);
  if (path == "\\") {
    std::fprintf(stderr, "plyr: the root directory cannot be removed\n");
    return 2;
  }
  return directoryChange(
      controlOptions, options, "RemoveDirIn", path,
      "unable to remove the directory " + options.name + " (it must exist and be empty)",
      "removed directory " + path);
}

int runReorder(const ControlOptions& controlOptions, const FileOptions& options) {
  if (options.position < 0 || options.position > kLastPosition) {
    std::fprintf(stderr, "plyr: POS must be 0 to %d\n", kLastPosition);
    return 2;
  }
  const std::string name = fromRoot(options.name);
  return change(controlOptions, options, "ReplaceIn", CallArgs().text(name).i4(options.position),
                "unable to move " + options.name,
                "moved " + name + " to position " + std::to_string(options.position));
}

// A subcommand with --card/--internal and its first argument.
std::shared_ptr<FileOptions> add(CLI::App& app, const char* command, const char* description,
                                 const char* argument, const char* argumentHelp, CLI::App*& out) {
  auto options = std::make_shared<FileOptions>();
  out = app.add_subcommand(command, description);
  options->memory.addTo(*out);
  out->add_option(argument, options->name, argumentHelp)->required();
  return options;
}
}  // namespace

void addFileCommands(CLI::App& app, ControlOptions& options, int& exitCode) {
  CLI::App* rm = nullptr;
  auto rmOptions = add(app, "rm", "Remove a file of the player", "NAME",
                       "File on the player, e.g. \\MUSIC\\SONG.MP3", rm);
  rm->callback([&options, &exitCode, rmOptions] { exitCode = runRemove(options, *rmOptions); });

  CLI::App* mv = nullptr;
  auto mvOptions = add(app, "mv", "Rename a file of the player (it keeps its extension)", "NAME",
                       "File on the player, e.g. \\MUSIC\\SONG.MP3", mv);
  mv->add_option("NEWNAME", mvOptions->newName,
                 "New name in the same directory; without extension the old one stays")
      ->required();
  mv->callback([&options, &exitCode, mvOptions] { exitCode = runRename(options, *mvOptions); });

  CLI::App* mkdir = nullptr;
  auto mkdirOptions = add(app, "mkdir", "Make a directory on the player", "DIR",
                          "New directory, e.g. \\MUSIC\\LIVE", mkdir);
  mkdir->callback(
      [&options, &exitCode, mkdirOptions] { exitCode = runMakeDir(options, *mkdirOptions); });

  CLI::App* rmdir = nullptr;
  auto rmdirOptions = add(app, "rmdir", "Remove an empty directory of the player", "DIR",
                          "Directory on the player, e.g. \\MUSIC\\LIVE", rmdir);
  rmdir->callback(
      [&options, &exitCode, rmdirOptions] { exitCode = runRemoveDir(options, *rmdirOptions); });

  CLI::App* reorder = nullptr;
  auto reorderOptions = add(app, "reorder", "Move a file to another place in its directory", "NAME",
                            "File on the player, e.g. \\MUSIC\\SONG.MP3", reorder);
  reorder
      ->add_option("POS", reorderOptions->position,
                   "Place in the directory as ls shows it, from 0 (past the end: last)")
      ->required();
  reorder->callback(
      [&options, &exitCode, reorderOptions] { exitCode = runReorder(options, *reorderOptions); });
}

}  // namespace plyr
