// get: files of the player (named, matched by wildcards, or whole directories) onto the PC, all in
// one held link.

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <set>
#include <vector>

#include "BatchSummary.h"
#include "Commands.h"
#include "ControlSession.h"
#include "PlayerPattern.h"
#include "ReceivedConversion.h"
#include "ReceivedFile.h"
#include "SafeText.h"
#include "files/PlayerFiles.h"
#include "platform/PcFileName.h"
#include "plyrlink_errors.h"

namespace plyr {

namespace {
namespace fs = std::filesystem;

// The player keeps times in steps of two seconds.
constexpr std::time_t kTimeStepSeconds = 2;

// Whether target is the file plyr's standard output goes to (a pipe behind /dev/stdout, say).
bool writesToStdout(const fs::path& target) {
  struct stat out {};
  struct stat there {};
  return ::fstat(STDOUT_FILENO, &out) == 0 && ::stat(target.c_str(), &there) == 0 &&
         out.st_dev == there.st_dev && out.st_ino == there.st_ino;
}

struct GetOptions {
  std::vector<std::string> arguments;  // NAME... [DEST]
  MemoryOption memory;
  bool wav = false;
  bool recursive = false;
  bool force = false;
  bool skipExisting = false;
  bool stopOnError = false;
};

// One file to receive and where it goes.
struct GetItem {
  PlayerPath source;
  ListedEntry entry;
  fs::path target;
};

// Where the command puts what it receives: a folder, or for one file named alone a file name.
struct Destination {
  fs::path folder;
  fs::path file;  // set when the one file goes to a name of its own
};

bool isFolder(const fs::path& path) {
  std::error_code ignored;
  return fs::is_directory(path, ignored);
}

fs::path pcName(const std::string& playerName) { return plyrlink::pcFileName(playerName); }

// "name (2).ext": the first such name no other item takes and the PC does not hold.
fs::path uniqueName(const fs::path& target, const std::set<fs::path>& taken) {
  const std::string stem = target.stem().string(), extension = target.extension().string();
  for (int k = 2;; ++k) {
    fs::path candidate = target.parent_path() / (stem + " (" + std::to_string(k) + ")" + extension);
    std::error_code ignored;
    if (!taken.count(candidate) && !fs::exists(candidate, ignored)) return candidate;
  }
}

class Download {
 public:
  Download(ControlSession& session, const GetOptions& options, Destination destination)
      : session_(session),
        options_(options),
        destination_(std::move(destination)),
        files_(session, options.memory.selected()) {}

  int run(const std::vector<std::string>& names) {
    std::vector<GetItem> items;
    for (const std::string& name : names) {
      if (!resolve(name, items) && options_.stopOnError) return summary_.finish();
    }
    separateTargets(items);
    const size_t count = items.size() > 1 ? items.size() : 0;
    for (size_t i = 0; i < items.size(); ++i) {
      if (session_.interrupted()) {
        std::fprintf(stderr, "plyr: interrupted; not received: %zu of %zu files\n",
                     items.size() - i, items.size());
        for (size_t rest = i; rest < items.size(); ++rest) summary_.failed();
        break;
      }
      session_.console.beginItem(terminalSafe(items[i].source.leaf()), i + 1, count);
      if (!receive(items[i]) && options_.stopOnError) break;
    }
    return session_.ended(summary_.finish());
  }

 private:
  const char* memory() const { return files_.memoryName(); }

  // why names player paths, made safe to print.
  bool refuse(const std::string& why) {
    std::fprintf(stderr, "plyr: not received: %s\n", terminalSafe(why).c_str());
    summary_.failed();
    return false;
  }

  fs::path targetFor(const std::string& playerName) const {
    return destination_.file.empty() ? destination_.folder / pcName(playerName) : destination_.file;
  }

  // Two player names that become one PC name (letters the PC's name leaves out, say): the
  // second is received under a name of its own, and plyr says so.
  void separateTargets(std::vector<GetItem>& items) {
    std::set<fs::path> taken;
    for (GetItem& item : items) {
      if (taken.insert(item.target).second) continue;
      const fs::path unique = uniqueName(item.target, taken);
      std::fprintf(stderr, "plyr: %s goes to %s, since another file of the player takes %s\n",
                   terminalSafe(item.source.text()).c_str(), unique.c_str(), item.target.c_str());
      item.target = unique;
      taken.insert(unique);
    }
  }

  // The files a name given by the user stands for.
  bool resolve(const std::string& typed, std::vector<GetItem>& items) {
    const PlayerPath path = PlayerPath::parse(typed);
    const PlayerPath dir = path.parent();
    const std::string& leaf = path.leaf();
    if (hasWildcard(dir.text()))
      return refuse(typed + ": wildcards are matched in the last name only");
    switch (files_.directories().state(dir)) {
      case DirectoryCache::State::present:
        break;
      case DirectoryCache::State::unreadable:
        return refuse(typed + ": unable to list " + dir.text() + " of " + memory());
      default:
        return refuse(typed + ": no directory " + dir.text() + " in " + memory());
    }
    const DirectoryContents* contents = files_.directories().contents(dir);
    if (!contents) return refuse(typed + ": unable to list " + dir.text() + " of " + memory());
    if (hasWildcard(leaf)) {
      size_t matched = 0;
      for (const ListedEntry& entry : contents->entries) {
        if (entry.directory || !matchesPattern(leaf, entry.name())) continue;
        items.push_back({dir.child(entry.name()), entry, targetFor(entry.name())});
        ++matched;
      }
      return matched > 0 ||
             refuse("no file matches " + leaf + " in " + dir.text() + " of " + memory());
    }
    const ListedEntry* entry = contents->find(leaf);
    if (!entry) return refuse("no file " + path.text() + " in " + memory());
    if (!entry->directory) {
      items.push_back({dir.child(entry->name()), *entry, targetFor(entry->name())});
      return true;
    }
    if (!options_.recursive)
      return refuse(path.text() + " in " + memory() +
                    " is a directory (get -r copies directories)");
    return addTree(dir.child(entry->name()), destination_.folder / pcName(entry->name()), items);
  }

  // The files of a player directory and of the directories in it, into a PC folder.
  bool addTree(const PlayerPath& dir, const fs::path& folder, std::vector<GetItem>& items) {
    const DirectoryContents* contents = files_.directories().contents(dir);
    if (!contents) return refuse("unable to list " + dir.text() + " of " + memory());
    const std::vector<ListedEntry> entries = contents->entries;
    bool all = true;
    for (const ListedEntry& entry : entries) {
      const std::string& name = entry.name();
      if (entry.directory)
        all = addTree(dir.child(name), folder / pcName(name), items) && all;
      else
        items.push_back({dir.child(name), entry, folder / pcName(name)});
    }
    return all;
  }

  enum class Existing { none, skipped, refused };

  // What a PC file already there means for the receive.
  Existing existing(const GetItem& item) {
    std::error_code error;
    if (!fs::is_regular_file(item.target, error)) return Existing::none;
    struct stat status {};
    const bool same = ::stat(item.target.c_str(), &status) == 0 &&
                      static_cast<uint64_t>(status.st_size) == item.entry.size &&
                      std::abs(status.st_mtime - item.entry.modified()) <= kTimeStepSeconds;
    if (same && !options_.force) {
      std::printf("skipped %s: %s has the same size and date\n",
                  terminalSafe(item.source.text()).c_str(), item.target.c_str());
      summary_.skipped();
      return Existing::skipped;
    }
    if (!same && !options_.force) {
      refuse(item.source.text() + ": " + item.target.string() +
             " exists on the PC and differs (--force replaces it)");
      return Existing::refused;
    }
    return Existing::none;
  }

  bool receive(const GetItem& item) {
    if (const Existing there = existing(item); there != Existing::none)
      return there == Existing::skipped;
    std::error_code error;
    // A target named without a folder goes into the current one.
    if (!item.target.parent_path().empty())
      fs::create_directories(item.target.parent_path(), error);
    if (error)
      return refuse(item.source.text() + ": unable to make the folder " +
                    item.target.parent_path().string());
    const bool received = options_.wav ? receiveConverted(item) : receivePlain(item);
    session_.console.endProgress();
    if (!received) return false;
    summary_.succeeded();
    // A file received into plyr's own output (get X /dev/stdout) is not followed by this line.
    std::fprintf(writesToStdout(item.target) ? stderr : stdout, "got %s\n",
                 terminalSafe(item.source.transferText()).c_str());
    return true;
  }

  // A receive the control refused: a full disk is the PC's, since the player's side only reads.
  bool refused(const FileResult& result, const GetItem& item) {
    if (result.controlCode == PLYRLINK_ERROR_INSUFFICIENT_SPACE ||
        result.controlCode == PLYRLINK_ERROR_CREATE_PC_FILE)
      return refuse(item.source.text() + ": unable to write " + item.target.string() +
                    " on the PC (is its disk full?)");
    return refuse(result.message);
  }

  bool receivePlain(const GetItem& item) {
    ReceivedFile file(item.target);
    if (!file.open())
      return refuse(item.source.text() + ": " +
                    (file.refusal().empty()
                         ? "unable to create a file in " + item.target.parent_path().string()
                         : file.refusal()));
    if (const FileResult got = files_.receive(item.source, file.partPath()); !got)
      return refused(got, item);
    if (!file.commit(item.entry.modified()))
      return refuse(item.source.text() + ": unable to write " + item.target.string());
    return true;
  }

  // Voice recordings become WAV files on the way; the control names the converted file.
  bool receiveConverted(const GetItem& item) {
    ReceivedConversion file(item.target);
    if (!file.open())
      return refuse(item.source.text() + ": " +
                    (file.refusal().empty()
                         ? "unable to create a folder in " + item.target.parent_path().string()
                         : file.refusal()));
    session_.control().set(plyrlink::property::SC4ToWAV, true);
    if (const FileResult got = files_.receive(item.source, file.receivePath()); !got)
      return refused(got, item);
    if (file.commit(item.entry.modified()).empty())
      return refuse(item.source.text() + ": unable to write into " +
                    item.target.parent_path().string());
    return true;
  }

  ControlSession& session_;
  const GetOptions& options_;
  Destination destination_;
  PlayerFiles files_;
  BatchSummary summary_{"received"};
};

int runGet(const ControlOptions& controlOptions, const GetOptions& options) {
  if (options.force && options.skipExisting) {
    std::fprintf(stderr, "plyr: give --force or --skip-existing, not both\n");
    return 2;
  }
  std::vector<std::string> names = options.arguments;
  std::string dest;
  if (names.size() > 1) {
    dest = names.back();
    names.pop_back();
  }
  const bool many = names.size() > 1 || options.recursive || hasWildcard(names.front());
  Destination destination;
  destination.folder = dest.empty() ? fs::path(".") : fs::path(dest);
  // What the PC can tell is checked before the player is asked.
  if (!isFolder(destination.folder)) {
    if (many) {
      std::fprintf(stderr, "plyr: no folder %s on the PC to receive the files into\n",
                   dest.c_str());
      return 1;
    }
    destination.file = destination.folder;
    destination.folder =
        destination.file.parent_path().empty() ? fs::path(".") : destination.file.parent_path();
    if (!isFolder(destination.folder)) {
      std::fprintf(stderr, "plyr: no folder %s on the PC to receive %s into\n",
                   destination.folder.c_str(), names.front().c_str());
      return 1;
    }
  }
  ControlSession session(controlOptions);
  if (!session.ready() || !session.open(options.memory)) return 1;
  return Download(session, options, destination).run(names);
}
}  // namespace

void addGetCommand(CLI::App& app, ControlOptions& options, int& exitCode) {
  auto get = std::make_shared<GetOptions>();
  CLI::App* command = app.add_subcommand(
      "get", "Copy files (wildcards quoted, directories with -r) of the player to the PC");
  command
      ->add_option("NAME", get->arguments,
                   "Files on the player, e.g. /MUSIC/SONG.MP3 or '/MUSIC/*.mp3', then the PC "
                   "file or folder (default: the current folder)")
      ->required();
  get->memory.addTo(*command);
  command->add_flag("-r,--recursive", get->recursive, "Copy directories and what they hold");
  command->add_flag("--wav", get->wav, "Turn voice recordings (.SC4, .VOC) into WAV files");
  command->add_flag("--force", get->force, "Replace PC files that are already there");
  command->add_flag("--skip-existing", get->skipExisting,
                    "Skip PC files of the same size and date (the default; a file that differs "
                    "is refused)");
  command->add_flag("--stop-on-error", get->stopOnError,
                    "Stop at the first file that is refused or fails");
  command->callback([&options, &exitCode, get] { exitCode = runGet(options, *get); });
}

}  // namespace plyr
