// rm, mv, mkdir, rmdir and reorder: the commands that change what a memory of the player holds.

#include <cstdio>
#include <memory>
#include <string>

#include "Commands.h"
#include "PlayerNameCheck.h"
#include "PlayerSession.h"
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

// A path of the player from the root, in its code page: backslashes, one at the start, none at
// the end.
std::string fromRoot(const std::string& typed) {
  std::string path = plyrlink::fromUtf8(playerPath(typed));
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

// Connects and reads the status, which tells the engine whether the card is write-protected.
bool start(PlayerSession& session) {
  if (!session.connect()) return false;
  if (session.engine.base_GetPlayerStatus()) return true;
  session.fail("unable to read the player's status");
  return false;
}

bool keepsDirectories(const plyrlink::PlayerEngine& engine) {
  return engine.model.pathListing || engine.model.changeDirModels;
}

int runRemove(const LinkOptions& link, const FileOptions& options) {
  const std::string name = fromRoot(options.name);
  PlayerSession session(link);
  if (!start(session)) return 1;
  if (!session.engine.base_DeleteFile(options.memory.selector(), name))
    return session.fail("unable to remove " + options.name);
  session.console.endProgress();
  std::printf("removed %s\n", plyrlink::toUtf8(name).c_str());
  return 0;
}

int runRename(const LinkOptions& link, const FileOptions& options) {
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
  PlayerSession session(link);
  if (!start(session)) return 1;
  const std::string newName = plyrlink::fromUtf8(options.newName);
  if (!session.engine.base_RenameFile(options.memory.selector(), name, newName))
    return session.fail("unable to rename " + options.name);
  session.console.endProgress();
  std::printf("renamed %s to %s\n", plyrlink::toUtf8(name).c_str(), options.newName.c_str());
  return 0;
}

int runMakeDir(const LinkOptions& link, const FileOptions& options) {
  const std::string path = fromRoot(options.name);
  if (const std::string problem = nameProblem(plyrlink::toUtf8(leafOf(path))); !problem.empty()) {
    std::fprintf(stderr, "plyr: cannot make %s: %s\n", options.name.c_str(), problem.c_str());
    return 2;
  }
  PlayerSession session(link);
  if (!start(session)) return 1;
  if (!keepsDirectories(session.engine))
    return session.fail("the " + session.engine.process().playerModel + " keeps no directories");
  if (!session.engine.base_MakeDir(options.memory.selector(), path))
    return session.fail("unable to make the directory " + options.name);
  session.console.endProgress();
  std::printf("made directory %s\n", plyrlink::toUtf8(path).c_str());
  return 0;
}

int runRemoveDir(const LinkOptions& link, const FileOptions& options) {
  const std::string path = fromRoot(options.name);
  if (path == "\\") {
    std::fprintf(stderr, "plyr: the root directory cannot be removed\n");
    return 2;
  }
  PlayerSession session(link);
  if (!start(session)) return 1;
  if (!keepsDirectories(session.engine))
    return session.fail("the " + session.engine.process().playerModel + " keeps no directories");
  if (!session.engine.base_RemoveDir(options.memory.selector(), path))
    return session.fail("unable to remove the directory " + options.name +
                        " (it must exist and be empty)");
  session.console.endProgress();
  std::printf("removed directory %s\n", plyrlink::toUtf8(path).c_str());
  return 0;
}

int runReorder(const LinkOptions& link, const FileOptions& options) {
  if (options.position < 0 || options.position > kLastPosition) {
    std::fprintf(stderr, "plyr: POS must be 0 to %d\n", kLastPosition);
    return 2;
  }
  const std::string name = fromRoot(options.name);
  PlayerSession session(link);
  if (!start(session)) return 1;
  if (!session.engine.base_ReplaceFile(options.memory.selector(), name, options.position))
    return session.fail("unable to move " + options.name);
  session.console.endProgress();
  std::printf("moved %s to position %d\n", plyrlink::toUtf8(name).c_str(), options.position);
  return 0;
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

void addFileCommands(CLI::App& app, LinkOptions& link, int& exitCode) {
  CLI::App* rm = nullptr;
  auto rmOptions = add(app, "rm", "Remove a file of the player", "NAME",
                       "File on the player, e.g. \\MUSIC\\SONG.MP3", rm);
  rm->callback([&link, &exitCode, rmOptions] { exitCode = runRemove(link, *rmOptions); });

  CLI::App* mv = nullptr;
  auto mvOptions = add(app, "mv", "Rename a file of the player (it keeps its extension)", "NAME",
                       "File on the player, e.g. \\MUSIC\\SONG.MP3", mv);
  mv->add_option("NEWNAME", mvOptions->newName,
                 "New name in the same directory; without extension the old one stays")
      ->required();
  mv->callback([&link, &exitCode, mvOptions] { exitCode = runRename(link, *mvOptions); });

  CLI::App* mkdir = nullptr;
  auto mkdirOptions = add(app, "mkdir", "Make a directory on the player", "DIR",
                          "New directory, e.g. \\MUSIC\\LIVE", mkdir);
  mkdir->callback([&link, &exitCode, mkdirOptions] { exitCode = runMakeDir(link, *mkdirOptions); });

  CLI::App* rmdir = nullptr;
  auto rmdirOptions = add(app, "rmdir", "Remove an empty directory of the player", "DIR",
                          "Directory on the player, e.g. \\MUSIC\\LIVE", rmdir);
  rmdir->callback(
      [&link, &exitCode, rmdirOptions] { exitCode = runRemoveDir(link, *rmdirOptions); });

  CLI::App* reorder = nullptr;
  auto reorderOptions = add(app, "reorder", "Move a file to another place in its directory", "NAME",
                            "File on the player, e.g. \\MUSIC\\SONG.MP3", reorder);
  reorder
      ->add_option("POS", reorderOptions->position,
                   "Place in the directory as ls shows it, from 0 (past the end: last)")
      ->required();
  reorder->callback(
      [&link, &exitCode, reorderOptions] { exitCode = runReorder(link, *reorderOptions); });
}

}  // namespace plyr
