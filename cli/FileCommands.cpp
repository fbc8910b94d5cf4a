// rm, mv, mkdir, rmdir and reorder: the commands that change what a memory of the player holds.
// Each runs in one held link, and names a missing file or directory from the listing before the
// player is asked to change anything.

#include <cstdio>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "BatchSummary.h"
#include "Commands.h"
#include "ControlSession.h"
#include "PlayerDirectories.h"
#include "PlayerNameCheck.h"
#include "PlayerPath.h"
#include "PlayerPattern.h"
#include "SafeText.h"

namespace plyr {

namespace {
constexpr int kLastPosition = 255;  // the player takes the position as one byte

struct FileOptions {
  MemoryOption memory;
  std::string name;                // NAME or DIR
  std::vector<std::string> names;  // rm
  std::string newName;             // mv
  int position = 0;                // reorder
  bool parents = false;            // mkdir -p
  bool stopOnError = false;        // rm
};

// The held link and the listings of one command.
struct FileSession {
  FileSession(const ControlOptions& controlOptions, const MemoryOption& memory)
      : session(controlOptions), directories(session.control, memory), memory(memory) {}
  bool open() { return session.ready() && session.open(memory); }
  const char* memoryName() const { return memory.name(); }

  // Says why the directory that should hold path cannot be read; empty when it can.
  std::string directoryProblem(const std::string& dir) {
    switch (directories.state(dir)) {
      case PlayerDirectories::State::present:
        return directories.contents(dir) ? "" : "unable to list " + dir + " of " + memoryName();
      case PlayerDirectories::State::missing:
        return "no directory " + dir + " in " + memoryName();
      case PlayerDirectories::State::notDirectory:
        return dir + " in " + memoryName() + " is a file, not a directory";
      case PlayerDirectories::State::unreadable:
        break;
    }
    return "unable to list " + parentOf(dir) + " of " + memoryName();
  }

  // The file at path, or the reason (named) why there is none.
  const ListedEntry* file(const std::string& path, std::string& problem) {
    problem = directoryProblem(parentOf(path));
    if (!problem.empty()) return nullptr;
    const ListedEntry* entry = directories.contents(parentOf(path))->find(leafOf(path));
    if (!entry)
      problem = "no file " + path + " in " + memoryName();
    else if (entry->directory)
      problem = path + " in " + memoryName() + " is a directory (rmdir removes it)";
    return problem.empty() ? entry : nullptr;
  }

  ControlSession session;
  PlayerDirectories directories;
  const MemoryOption& memory;
};

// Runs one member on a file that the listing shows; prints done when it succeeds.
int changeFile(const ControlOptions& controlOptions, const FileOptions& options,
               const std::string& verb, CallArgs args, const std::string& step,
               const std::string& failure, const std::string& done) {
  FileSession files(controlOptions, options.memory);
  if (!files.open()) return 1;
  std::string problem;
  if (!files.file(fromRoot(options.name), problem))
    return files.session.fail(terminalSafe(problem));
  files.session.console.beginStep(terminalSafe(step));
  const bool changed = files.session.control.callBool(options.memory.member(verb), std::move(args));
  files.session.console.endStep();
  if (!changed) return files.session.fail(terminalSafe(failure));
  std::printf("%s\n", terminalSafe(done).c_str());
  return 0;
}

// The files a name given by the user stands for: itself, or those its wildcards match.
std::vector<std::string> matching(FileSession& files, const std::string& typed,
                                  std::string& problem) {
  const std::string path = fromRoot(typed);
  if (!hasWildcard(leafOf(path))) {
    if (!files.file(path, problem)) return {};
    return {path};
  }
  problem = files.directoryProblem(parentOf(path));
  if (!problem.empty()) return {};
  std::vector<std::string> paths;
  for (const ListedEntry& entry : files.directories.contents(parentOf(path))->entries)
    if (!entry.directory && matchesPattern(leafOf(path), entry.name()))
      paths.push_back(childOf(parentOf(path), entry.name()));
  if (paths.empty())
    problem =
        "no file matches " + leafOf(path) + " in " + parentOf(path) + " of " + files.memoryName();
  return paths;
}

int runRemove(const ControlOptions& controlOptions, const FileOptions& options) {
  FileSession files(controlOptions, options.memory);
  if (!files.open()) return 1;
  BatchSummary summary("removed");
  std::vector<std::string> paths;
  for (const std::string& typed : options.names) {
    std::string problem;
    const std::vector<std::string> found = matching(files, typed, problem);
    if (!problem.empty()) {
      std::fprintf(stderr, "plyr: not removed: %s\n", terminalSafe(problem).c_str());
      summary.failed();
      if (options.stopOnError) return summary.finish();
    }
    paths.insert(paths.end(), found.begin(), found.end());
  }
  for (const std::string& path : paths) {
    if (files.session.interrupted()) break;
    files.session.console.beginStep("Removing " + terminalSafe(path));
    const bool removed = files.session.control.callBool(options.memory.member("DeleteFileIn"),
                                                        CallArgs().text(path));
    files.session.console.endStep();
    if (removed) {
      std::printf("removed %s\n", terminalSafe(path).c_str());
      summary.succeeded();
    } else {
      std::fprintf(stderr, "plyr: not removed: %s of %s\n", terminalSafe(path).c_str(),
                   files.memoryName());
      summary.failed();
      if (!files.session.reopen() || options.stopOnError) break;
    }
    files.directories.forget(parentOf(path));
  }
  return files.session.ended(summary.finish());
}

int runRename(const ControlOptions& controlOptions, const FileOptions& options) {
  if (options.newName.find_first_of("/\\") != std::string::npos) {
    std::fprintf(stderr, "plyr: NEWNAME is a name in the file's own directory, not a path\n");
    return 2;
  }
  if (const std::string problem = playerNameProblem(options.newName); !problem.empty()) {
    std::fprintf(stderr, "plyr: cannot rename to %s: %s\n", options.newName.c_str(),
                 problem.c_str());
    return 2;
  }
  const std::string name = fromRoot(options.name);
  return changeFile(controlOptions, options, "RenameIn",
                    CallArgs().text(name).text(options.newName), "Renaming " + name,
                    "unable to rename " + name, "renamed " + name + " to " + options.newName);
}

// Makes path, and with parents the directories above it that are missing; false when it fails.
bool makeDirectory(FileSession& files, const std::string& path, bool parents) {
  const std::string parent = parentOf(path);
  switch (files.directories.state(path)) {
    case PlayerDirectories::State::present:
      if (parents) return true;
      std::fprintf(stderr, "plyr: %s exists in %s\n", path.c_str(), files.memoryName());
      return false;
    case PlayerDirectories::State::notDirectory:
      std::fprintf(stderr, "plyr: %s in %s is a file\n", path.c_str(), files.memoryName());
      return false;
    case PlayerDirectories::State::unreadable:
      std::fprintf(stderr, "plyr: unable to list %s of %s\n", parent.c_str(), files.memoryName());
      return false;
    case PlayerDirectories::State::missing:
      break;
  }
  if (files.directories.state(parent) != PlayerDirectories::State::present) {
    if (!parents) {
      std::fprintf(stderr, "plyr: no directory %s in %s (mkdir -p makes it too)\n", parent.c_str(),
                   files.memoryName());
      return false;
    }
    if (!makeDirectory(files, parent, true)) return false;
  }
  ControlSession& session = files.session;
  const bool quietBefore = !session.console.failed();
  session.console.beginStep("Making the directory " + terminalSafe(path));
  const bool made =
      session.control.callBool(files.memory.member("MakeDirIn"), CallArgs().text(path));
  session.console.endStep();
  files.directories.forget(parent);
  if (!made) {
    // The control says nothing when the player keeps no directories at all.
    if (quietBefore && !session.console.failed())
      session.fail("the " + session.control.getText("PlayerModel") + " keeps no directories");
    else
      std::fprintf(stderr, "plyr: unable to make the directory %s in %s\n", path.c_str(),
                   files.memoryName());
    return false;
  }
  std::printf("made directory %s\n", terminalSafe(path).c_str());
  // Making a directory connects afresh and closes the link at its end.
  return session.reopen();
}

int runMakeDir(const ControlOptions& controlOptions, const FileOptions& options) {
  const std::string path = fromRoot(options.name);
  if (path == "\\") {
    std::fprintf(stderr, "plyr: the root directory is always there\n");
    return options.parents ? 0 : 2;
  }
  for (std::string dir = path; dir != "\\"; dir = parentOf(dir)) {
    if (const std::string problem = playerNameProblem(leafOf(dir)); !problem.empty()) {
      std::fprintf(stderr, "plyr: cannot make %s: %s\n", dir.c_str(), problem.c_str());
      return 2;
    }
  }
  FileSession files(controlOptions, options.memory);
  if (!files.open()) return 1;
  return makeDirectory(files, path, options.parents) ? 0 : 1;
}

int runRemoveDir(const ControlOptions& controlOptions, const FileOptions& options) {
  const std::string path = fromRoot(options.name);
  if (path == "\\") {
    std::fprintf(stderr, "plyr: the root directory cannot be removed\n");
    return 2;
  }
  FileSession files(controlOptions, options.memory);
  if (!files.open()) return 1;
  ControlSession& session = files.session;
  switch (files.directories.state(path)) {
    case PlayerDirectories::State::missing:
      return session.fail("no directory " + path + " in " + files.memoryName());
    case PlayerDirectories::State::notDirectory:
      return session.fail(path + " in " + files.memoryName() + " is a file (rm removes it)");
    case PlayerDirectories::State::unreadable:
      return session.fail("unable to list " + parentOf(path) + " of " + files.memoryName());
    case PlayerDirectories::State::present:
      break;
  }
  const DirectoryContents* contents = files.directories.contents(path);
  if (!contents) return session.fail("unable to list " + path + " of " + files.memoryName());
  size_t held = 0;
  for (const ListedEntry& entry : contents->entries)
    if (entry.name() != "." && entry.name() != "..") ++held;
  if (held > 0)
    return session.fail("the directory " + path + " in " + files.memoryName() + " is not empty (" +
                        std::to_string(held) + " entries)");
  session.console.beginStep("Removing the directory " + terminalSafe(path));
  const bool removed =
      session.control.callBool(options.memory.member("RemoveDirIn"), CallArgs().text(path));
  session.console.endStep();
  if (!removed) return session.fail("unable to remove the directory " + terminalSafe(path));
  std::printf("removed directory %s\n", terminalSafe(path).c_str());
  return 0;
}

int runReorder(const ControlOptions& controlOptions, const FileOptions& options) {
  if (options.position < 0 || options.position > kLastPosition) {
    std::fprintf(stderr, "plyr: POS must be 0 to %d\n", kLastPosition);
    return 2;
  }
  const std::string name = fromRoot(options.name);
  return changeFile(controlOptions, options, "ReplaceIn",
                    CallArgs().text(name).i4(options.position), "Moving " + name,
                    "unable to move " + name,
                    "moved " + name + " to position " + std::to_string(options.position));
}

// A subcommand with --card/--internal.
std::shared_ptr<FileOptions> add(CLI::App& app, const char* command, const char* description,
                                 CLI::App*& out) {
  auto options = std::make_shared<FileOptions>();
  out = app.add_subcommand(command, description);
  options->memory.addTo(*out);
  return options;
}

// The same with its one first argument.
std::shared_ptr<FileOptions> add(CLI::App& app, const char* command, const char* description,
                                 const char* argument, const char* argumentHelp, CLI::App*& out) {
  auto options = add(app, command, description, out);
  out->add_option(argument, options->name, argumentHelp)->required();
  return options;
}
}  // namespace

void addFileCommands(CLI::App& app, ControlOptions& options, int& exitCode) {
  CLI::App* rm = nullptr;
  auto rmOptions = add(app, "rm", "Remove files of the player (wildcards quoted)", rm);
  rm->add_option("NAME", rmOptions->names, "Files on the player, e.g. /MUSIC/SONG.MP3 '/A*.MP3'")
      ->required();
  rm->add_flag("--stop-on-error", rmOptions->stopOnError,
               "Stop at the first file that is missing or fails");
  rm->callback([&options, &exitCode, rmOptions] { exitCode = runRemove(options, *rmOptions); });

  CLI::App* mv = nullptr;
  auto mvOptions = add(app, "mv", "Rename a file of the player (it keeps its extension)", "NAME",
                       "File on the player, e.g. /MUSIC/SONG.MP3", mv);
  mv->add_option("NEWNAME", mvOptions->newName,
                 "New name in the same directory; without extension the old one stays")
      ->required();
  mv->callback([&options, &exitCode, mvOptions] { exitCode = runRename(options, *mvOptions); });

  CLI::App* mkdir = nullptr;
  auto mkdirOptions = add(app, "mkdir", "Make a directory on the player", "DIR",
                          "New directory, e.g. /MUSIC/LIVE", mkdir);
  mkdir->add_flag("-p,--parents", mkdirOptions->parents,
                  "Make missing directories above it too; no error when it exists");
  mkdir->callback(
      [&options, &exitCode, mkdirOptions] { exitCode = runMakeDir(options, *mkdirOptions); });

  CLI::App* rmdir = nullptr;
  auto rmdirOptions = add(app, "rmdir", "Remove an empty directory of the player", "DIR",
                          "Directory on the player, e.g. /MUSIC/LIVE", rmdir);
  rmdir->callback(
      [&options, &exitCode, rmdirOptions] { exitCode = runRemoveDir(options, *rmdirOptions); });

  CLI::App* reorder = nullptr;
  auto reorderOptions = add(app, "reorder", "Move a file to another place in its directory", "NAME",
                            "File on the player, e.g. /MUSIC/SONG.MP3", reorder);
  reorder
      ->add_option("POS", reorderOptions->position,
                   "Place in the directory as ls shows it, from 0 (past the end: last)")
      ->required();
  reorder->callback(
      [&options, &exitCode, reorderOptions] { exitCode = runReorder(options, *reorderOptions); });
}

}  // namespace plyr
