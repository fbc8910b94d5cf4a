// rm, mv, mkdir, rmdir and reorder: the commands that change what a memory of the player holds.
// Each runs in one held link, and names a missing file or directory from the listing before the
// player is asked to change anything.

#include <cstdio>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "BatchSummary.h"
#include "Commands.h"
#include "ControlSession.h"
#include "PlayerNameCheck.h"
#include "PlayerPattern.h"
#include "SafeText.h"
#include "files/PlayerFiles.h"

namespace plyr {

namespace {
constexpr int kLastPosition = 255;  // the player takes the position as one byte

// One struct serves the five commands; each registers only the fields it uses, and the others keep
// their defaults.
struct FileOptions {
  MemoryOption memory;
  std::string name;                // NAME or DIR
  std::vector<std::string> names;  // rm
  std::string newName;             // mv
  int position = 0;                // reorder
  bool parents = false;            // mkdir -p
  bool stopOnError = false;        // rm
};

// The held link and the player's files for one command.
struct FileSession {
  // memory is kept as a reference, so the options it comes from must outlive this object.
  FileSession(const ControlOptions& controlOptions, const MemoryOption& memory)
      : session(controlOptions), memory(memory) {}
  // files stays empty until the link is open, so the commands dereference it only after this
  // returned true.
  bool open() {
    if (!session.ready() || !session.open(memory)) return false;
    files.emplace(session, memory.selected());
    return true;
  }
  // Shows why a step failed; the exit status 1.
  int fail(const FileResult& result) { return session.fail(terminalSafe(result.message)); }

  ControlSession session;
  const MemoryOption& memory;
  // Declared after session and so destroyed before it, since PlayerFiles is built on that session.
  std::optional<PlayerFiles> files;
};

// The files a name given by the user stands for: itself, or those its wildcards match.
std::vector<PlayerPath> matching(PlayerFiles& files, const std::string& typed,
                                 std::string& problem) {
  // Splits the typed name into a directory, taken literally, and a last part, the only one tested
  // for wildcards. An empty result comes with a text in problem; a result with files leaves
  // problem untouched.
  const PlayerPath path = PlayerPath::parse(typed);
  const PlayerPath dir = path.parent();
  const std::string where = dir.text() + " of " + files.memoryName();
  // Settles the directory first, so that a missing directory, a file in its place and a failed
  // listing each get their own message. The unreadable case names the parent of dir, because that
  // is the listing that failed.
  switch (files.directories().state(dir)) {
    case DirectoryCache::State::present:
      break;
    case DirectoryCache::State::missing:
      problem = "no directory " + where;
      return {};
    case DirectoryCache::State::notDirectory:
      problem = dir.text() + " in " + files.memoryName() + " is a file, not a directory";
      return {};
    case DirectoryCache::State::unreadable:
      problem = "unable to list " + dir.parent().text() + " of " + files.memoryName();
      return {};
  }
  // A directory known to be present can still fail to list, hence this second check.
  const DirectoryContents* contents = files.directories().contents(dir);
  if (!contents) {
    problem = "unable to list " + where;
    return {};
  }
  if (!hasWildcard(path.leaf())) {
    // The returned path is built from the name in the listing, not from the typed one, so later
    // steps use the listing's spelling.
    const ListedEntry* entry = contents->find(path.leaf());
    if (!entry)
      problem = "no file " + path.text() + " in " + files.memoryName();
    else if (entry->directory)
      problem = path.text() + " in " + files.memoryName() + " is a directory (rmdir removes it)";
    else
      return {dir.child(entry->name())};
    return {};
  }
  // Directories are passed over without a message: if /LIVE is all that '/L*' fits, the answer is
  // that no file matches.
  std::vector<PlayerPath> paths;
  for (const ListedEntry& entry : contents->entries)
    if (!entry.directory && matchesPattern(path.leaf(), entry.name()))
      paths.push_back(dir.child(entry.name()));
  if (paths.empty()) problem = "no file matches " + path.leaf() + " in " + where;
  return paths;
}

// Works in two passes: all names are resolved before the first file is removed. With
// --stop-on-error, one missing name therefore ends the command while the player is still
// unchanged.
int runRemove(const ControlOptions& controlOptions, const FileOptions& options) {
  FileSession session(controlOptions, options.memory);
  if (!session.open()) return 1;
  PlayerFiles& files = *session.files;
  BatchSummary summary("removed");
  std::vector<PlayerPath> paths;
  for (const std::string& typed : options.names) {
    std::string problem;
    const std::vector<PlayerPath> found = matching(files, typed, problem);
    // A problem counts as one failure in the summary; without --stop-on-error the remaining names
    // are still looked up and their files removed.
    if (!problem.empty()) {
      std::fprintf(stderr, "plyr: not removed: %s\n", terminalSafe(problem).c_str());
      summary.failed();
      if (options.stopOnError) return summary.finish();
    }
    paths.insert(paths.end(), found.begin(), found.end());
  }
  for (const PlayerPath& path : paths) {
    // Checked before each file, so after Ctrl-C no further removal begins, and the summary still
    // reports what was done.
    if (session.session.interrupted()) break;
    session.session.console.beginStep("Removing " + terminalSafe(path.text()));
    const FileResult removed = files.remove(path);
    session.session.console.endStep();
    if (removed) {
      std::printf("removed %s\n", terminalSafe(path.text()).c_str());
      summary.succeeded();
      continue;
    }
    std::fprintf(stderr, "plyr: %s\n", terminalSafe(removed.message).c_str());
    summary.failed();
    // Some control codes end the batch even without --stop-on-error; endsBatch decides which.
    if (options.stopOnError || endsBatch(removed.controlCode)) break;
  }
  // finish comes first, so an interrupted run still gets its summary before ended replaces the
  // status.
  return session.session.ended(summary.finish());
}

// Runs one change on the file at typed and prints done when it succeeds.
int changeFile(const ControlOptions& controlOptions, const FileOptions& options,
               const std::string& step,
               const std::function<FileResult(PlayerFiles&, const PlayerPath&)>& change,
               const std::string& done) {
  FileSession session(controlOptions, options.memory);
  if (!session.open()) return 1;
  std::string problem;
  const std::vector<PlayerPath> found = matching(*session.files, options.name, problem);
  // No match comes with a problem text, several matches come without one. A pattern is accepted
  // when exactly one file fits: '/SO*.MP3' works if only /SONG.MP3 matches.
  if (found.size() != 1)
    return session.session.fail(
        terminalSafe(problem.empty() ? "give one file, not a pattern" : problem));
  session.session.console.beginStep(step + " " + terminalSafe(found[0].text()));
  const FileResult changed = change(*session.files, found[0]);
  // The step is closed before either outcome is printed, so the result does not run into the
  // progress output.
  session.session.console.endStep();
  if (!changed) return session.fail(changed);
  std::printf("%s\n", terminalSafe(done).c_str());
  return 0;
}

// The new name is checked before the link is opened, so a mistyped one costs no connection. Such
// usage errors return 2, while a failure at the player returns 1.
int runRename(const ControlOptions& controlOptions, const FileOptions& options) {
  // Both separators are refused, since the file stays in its own directory.
  if (options.newName.find_first_of("/\\") != std::string::npos) {
    std::fprintf(stderr, "plyr: NEWNAME is a name in the file's own directory, not a path\n");
    return 2;
  }
  if (const std::string problem = playerNameProblem(options.newName); !problem.empty()) {
    std::fprintf(stderr, "plyr: cannot rename to %s: %s\n", options.newName.c_str(),
                 problem.c_str());
    return 2;
  }
  const std::string name = PlayerPath::parse(options.name).text();
  return changeFile(
      controlOptions, options, "Renaming",
      [&options](PlayerFiles& files, const PlayerPath& path) {
        // Capturing options by reference is enough, because changeFile runs the lambda before it
        // returns.
        return files.rename(path, options.newName);
      },
      "renamed " + name + " to " + options.newName);
}

// Makes path, and with parents the directories above it that are missing; false when it fails.
bool makeDirectory(FileSession& session, const PlayerPath& path, bool parents) {
  // Works from the top down by recursion. For mkdir -p /MUSIC/LIVE/DISC1 with only /MUSIC present,
  // DISC1 is missing and so is its parent, so the call for LIVE runs first; LIVE's parent is
  // present, so LIVE is made, and then DISC1.
  PlayerFiles& files = *session.files;
  const DirectoryCache::State state = files.directories().state(path);
  // Only -p treats an existing directory as success; without it the request goes on to PlayerFiles
  // and its answer is reported.
  if (state == DirectoryCache::State::present && parents) return true;
  // The parent is looked at only when path itself is missing. The other states fall through to
  // files.makeDirectory, whose result gives the message.
  if (state == DirectoryCache::State::missing &&
      files.directories().state(path.parent()) != DirectoryCache::State::present) {
    if (!parents) {
      std::fprintf(stderr, "plyr: no directory %s in %s (mkdir -p makes it too)\n",
                   terminalSafe(path.parent().text()).c_str(), files.memoryName());
      return false;
    }
    // The inner call has already shown its reason, so this level only passes the failure on.
    // Directories made before it remain.
    if (!makeDirectory(session, path.parent(), true)) return false;
  }
  session.session.console.beginStep("Making the directory " + terminalSafe(path.text()));
  const FileResult made = files.makeDirectory(path);
  session.session.console.endStep();
  if (!made) {
    session.fail(made);
    return false;
  }
  std::printf("made directory %s\n", terminalSafe(path.text()).c_str());
  return true;
}

int runMakeDir(const ControlOptions& controlOptions, const FileOptions& options) {
  const PlayerPath path = PlayerPath::parse(options.name);
  if (path.isRoot()) {
    std::fprintf(stderr, "plyr: the root directory is always there\n");
    // With -p an existing directory is no error, and the root counts as one.
    return options.parents ? 0 : 2;
  }
  // Checks each part from the last one up to the root before the link is opened. A bad name in the
  // middle is thus found before any directory above it has been made.
  for (PlayerPath dir = path; !dir.isRoot(); dir = dir.parent()) {
    if (const std::string problem = playerNameProblem(dir.leaf()); !problem.empty()) {
      std::fprintf(stderr, "plyr: cannot make %s: %s\n", dir.text().c_str(), problem.c_str());
      return 2;
    }
  }
  FileSession session(controlOptions, options.memory);
  if (!session.open()) return 1;
  return makeDirectory(session, path, options.parents) ? 0 : 1;
}

// Does not go through matching, so the path is taken literally and wildcards are not expanded.
// Whether the directory can be removed is left to removeDirectory, whose message is shown on
// failure.
int runRemoveDir(const ControlOptions& controlOptions, const FileOptions& options) {
  const PlayerPath path = PlayerPath::parse(options.name);
  if (path.isRoot()) {
    std::fprintf(stderr, "plyr: the root directory cannot be removed\n");
    return 2;
  }
  FileSession session(controlOptions, options.memory);
  if (!session.open()) return 1;
  session.session.console.beginStep("Removing the directory " + terminalSafe(path.text()));
  const FileResult removed = session.files->removeDirectory(path);
  session.session.console.endStep();
  if (!removed) return session.fail(removed);
  std::printf("removed directory %s\n", terminalSafe(path.text()).c_str());
  return 0;
}

int runReorder(const ControlOptions& controlOptions, const FileOptions& options) {
  // Refused before connecting: 255 is the largest value one byte holds, so 256 could not be sent
  // as it is.
  if (options.position < 0 || options.position > kLastPosition) {
    std::fprintf(stderr, "plyr: POS must be 0 to %d\n", kLastPosition);
    return 2;
  }
  const std::string name = PlayerPath::parse(options.name).text();
  return changeFile(
      controlOptions, options, "Moving",
      [&options](PlayerFiles& files, const PlayerPath& path) {
        return files.reorder(path, options.position);
      },
      "moved " + name + " to position " + std::to_string(options.position));
}

// A subcommand with --card/--internal.
std::shared_ptr<FileOptions> add(CLI::App& app, const char* command, const char* description,
                                 CLI::App*& out) {
  // Shared because the parser writes into these options and the subcommand's callback reads them
  // after the function that registers the command has returned; the callback's copy of the pointer
  // keeps them alive.
  auto options = std::make_shared<FileOptions>();
  out = app.add_subcommand(command, description);
  options->memory.addTo(*out);
  return options;
}

// The same with its one first argument.
std::shared_ptr<FileOptions> add(CLI::App& app, const char* command, const char* description,
                                 const char* argument, const char* argumentHelp, CLI::App*& out) {
  auto options = add(app, command, description, out);
  // Positional arguments are filled in the order they are added, so this one comes before the
  // NEWNAME or POS that a caller adds afterwards.
  out->add_option(argument, options->name, argumentHelp)->required();
  return options;
}
}  // namespace

// The callbacks hold options and exitCode by reference, so both must outlive the parse. The
// control options are read only when a callback runs, not at registration, when they still have
// their defaults.
void addFileCommands(CLI::App& app, ControlOptions& options, int& exitCode) {
  CLI::App* rm = nullptr;
  // Uses the shorter add, because rm takes a list of names instead of the single one the longer
  // form registers.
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
  // Reaches both the root check in runMakeDir and the recursion in makeDirectory.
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
  // POS is parsed as a plain int; its upper and lower limits are checked in runReorder, which
  // words the message and returns 2.
  reorder
      ->add_option("POS", reorderOptions->position,
                   "Place in the directory as ls shows it, from 0 (past the end: last)")
      ->required();
  reorder->callback(
      [&options, &exitCode, reorderOptions] { exitCode = runReorder(options, *reorderOptions); });
}

}  // namespace plyr
