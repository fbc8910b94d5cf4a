// put: files and folders of the PC onto the player, all in one held link: a plan made on the PC,
// checked against the player's listings before anything is sent, then a loop that sends.

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <vector>

#include "BatchSummary.h"
#include "Commands.h"
#include "ControlSession.h"
#include "FileComparison.h"
#include "PutPlan.h"
#include "ReceivedFile.h"
#include "SafeText.h"
#include "files/PlayerFiles.h"

namespace plyr {

namespace {
namespace fs = std::filesystem;

// The player keeps times in steps of two seconds.
constexpr std::time_t kTimeStepSeconds = 2;
// A wave file that wraps the player's own voice data is stored without this header.
constexpr uint64_t kVoiceHeaderBytes = 48;

// What the command line asked for. force and skipExisting exclude each other, and runPut() turns
// the pair away before planning.
struct PutOptions {
  PutRequest request;
  MemoryOption memory;
  bool verify = false;
  bool force = false;
  bool skipExisting = false;
  bool stopOnError = false;
};

// What the player's listings make of one item of the plan.
enum class Action { send, replace, skip, refused };

std::string megabytes(uint64_t bytes) {
  char text[32];
  std::snprintf(text, sizeof text, "%.1f MB", static_cast<double>(bytes) / 1e6);
  return text;
}

// Carries out a plan in two phases: four checks and preparations that send no file, then the loop
// in run() that sends. actions_ runs parallel to plan.items and holds what is to become of each
// item. Refused and skipped items keep their place so that the indexes go on matching; code that
// changes the length of one must change the other.
class Upload {
 public:
  Upload(ControlSession& session, const PutOptions& options)
      : session_(session), options_(options), files_(session, options.memory.selected()) {}

  int run(PutPlan& plan) {
    for (const std::string& problem : plan.problems) {
      std::fprintf(stderr, "plyr: not sent: %s\n", problem.c_str());
      summary_.failed();
    }
    // With nothing to send the memory is not opened; the problems counted above still reach the
    // exit status through the summary.
    if (plan.items.empty() || (options_.stopOnError && summary_.failures() > 0))
      return summary_.finish();
    if (!session_.open(options_.memory)) return 1;
    // The order matters: checkNames() sizes actions_, classify() picks the replacements and adds
    // up replacedBytes_, and checkSpace() relies on both. Directories come last, so a failed check
    // leaves none behind on the player.
    if (!checkNames(plan) || !classify(plan) || !checkSpace(plan) || !makeFolders(plan)) {
      // refuse() has already counted the items it took out. Only those still due to be sent are
      // added here, so none counts twice.
      for (const Action action : actions_)
        if (action == Action::send || action == Action::replace) summary_.failed();
      return summary_.finish();
    }
    // Counted ahead so that progress and messages speak of files really to be sent: with 5 items
    // of which 2 are skipped, the first shows as 1 of 3.
    size_t sending = 0;
    for (const Action action : actions_)
      sending += action == Action::send || action == Action::replace;
    size_t index = 0;
    for (size_t i = 0; i < plan.items.size(); ++i) {
      if (actions_[i] != Action::send && actions_[i] != Action::replace) continue;
      // Asked between files, so this test does not cut short a file under way. index counts the
      // files already tried: after 2 of 5 the message says 3 of 5 were not sent.
      if (session_.interrupted()) {
        std::fprintf(stderr, "plyr: interrupted; not sent: %zu of %zu files\n", sending - index,
                     sending);
        break;
      }
      // A count of 0 tells the progress display that there is no batch, so a single file is shown
      // without "[1/1]".
      const int code =
          send(plan.items[i], actions_[i] == Action::replace, ++index, sending > 1 ? sending : 0);
      if (code == 0) continue;
      // Some codes end the batch whatever the options say; after other failures the next file is
      // tried unless --stop-on-error was given.
      if (endsBatch(code) || options_.stopOnError) {
        const size_t rest = sending - index;
        if (rest > 0) std::fprintf(stderr, "plyr: stopped; not sent: %zu further files\n", rest);
        // Files that were never tried count as failures too: stopping at the second of 5 adds 3 to
        // the one send() counted.
        for (size_t r = 0; r < rest; ++r) summary_.failed();
        break;
      }
    }
    return session_.ended(summary_.finish());
  }

 private:
  // Takes one item out and lets the others go on. It adds a failure at each call, so an item must
  // be refused only once; classify() keeps to this by passing over items that are no longer marked
  // send.
  void refuse(size_t i, const PutItem& item, const std::string& why) {
    std::fprintf(stderr, "plyr: not sent: %s: %s\n", item.source.c_str(), why.c_str());
    summary_.failed();
    actions_[i] = Action::refused;
  }

  // The player's own limits on names (their length depends on the model).
  bool checkNames(PutPlan& plan) {
    // Has to come before the first refuse(), which writes into actions_ by index.
    actions_.assign(plan.items.size(), Action::send);
    // A bad directory name ends the run, as the files planned for it would have nowhere to go; a
    // bad file name costs only that file.
    for (const PlayerPath& folder : plan.folders) {
      if (const std::string problem = files_.nameProblem(folder.leaf()); !problem.empty()) {
        std::fprintf(stderr, "plyr: cannot make %s: %s; nothing was sent\n",
                     terminalSafe(folder.text()).c_str(), problem.c_str());
        return false;
      }
    }
    for (size_t i = 0; i < plan.items.size(); ++i)
      if (const std::string problem = files_.nameProblem(plan.items[i].target.leaf());
          !problem.empty())
        refuse(i, plan.items[i], problem);
    return true;
  }

  // Only a directory the plan lists itself counts; being the parent of a listed one is not enough.
  bool willBeMade(const PutPlan& plan, const PlayerPath& dir) const {
    for (const PlayerPath& folder : plan.folders)
      if (folder == dir) return true;
    return false;
  }

  // Sorts out the names the target directories already hold; a directory -r is to make counts
  // as empty.
  bool classify(PutPlan& plan) {
    DirectoryCache& directories = files_.directories();
    for (size_t i = 0; i < plan.items.size(); ++i) {
      if (actions_[i] != Action::send) continue;
      const PutItem& item = plan.items[i];
      const PlayerPath dir = item.target.parent();
      const DirectoryCache::State state = directories.state(dir);
      // Ends the whole run, unlike the cases below, which refuse a single item and carry on.
      if (state == DirectoryCache::State::unreadable) {
        std::fprintf(stderr, "plyr: unable to list %s of %s; nothing was sent\n",
                     terminalSafe(dir.parent().text()).c_str(), files_.memoryName());
        return false;
      }
      if (state == DirectoryCache::State::notDirectory) {
        refuse(i, item,
               terminalSafe(dir.text()) + " in " + files_.memoryName() +
                   " is a file, not a directory");
        continue;
      }
      // A missing directory that the plan is to make holds no names to clash with, so the item
      // stays marked send without a further lookup.
      if (state == DirectoryCache::State::missing) {
        if (!willBeMade(plan, dir))
          refuse(i, item,
                 "no directory " + terminalSafe(dir.text()) + " in " + files_.memoryName() +
                     " (plyr mkdir -p makes it)");
        continue;
      }
      const DirectoryContents* contents = directories.contents(dir);
      if (!contents) {
        refuse(i, item, "unable to list " + terminalSafe(dir.text()));
        continue;
      }
      const ListedEntry* there = contents->find(item.target.leaf());
      // The name is free, and the item stays marked send.
      if (!there) continue;
      const std::string where =
          terminalSafe(dir.child(there->name()).text()) + " in " + files_.memoryName();
      // Tested before --force, which therefore never replaces a directory with a file.
      if (there->directory) {
        refuse(i, item, where + " is a directory");
      } else if (options_.force) {
        actions_[i] = Action::replace;
        replacedBytes_ += files_.footprint(there->size);
      } else if (options_.skipExisting && there->size == item.size &&
                 std::abs(there->modified() - item.modified) <= kTimeStepSeconds) {
        // Times up to two seconds apart count as equal, so a PC file of 12:00:01 matches a stored
        // time of 12:00:00 and is not refused over rounding.
        std::printf("skipped %s: %s has the same size and date\n", item.source.c_str(),
                    where.c_str());
        summary_.skipped();
        actions_[i] = Action::skip;
      } else {
        refuse(i, item,
               where +
                   " exists (--force replaces it; --skip-existing skips files of "
                   "the same size and date)");
      }
    }
    return true;
  }

  // The files must fit into the free space in whole clusters; a replaced file frees its own
  // only after its new version is whole.
  bool checkSpace(const PutPlan& plan) {
    // needed covers new files and replacements alike; largestReplace is kept apart because an old
    // version still takes up its space while the new one is written.
    uint64_t needed = 0, largestReplace = 0;
    for (size_t i = 0; i < plan.items.size(); ++i) {
      if (actions_[i] != Action::send && actions_[i] != Action::replace) continue;
      const uint64_t bytes = files_.footprint(plan.items[i].size);
      needed += bytes;
      if (actions_[i] == Action::replace) largestReplace = std::max(largestReplace, bytes);
    }
    const auto space = files_.directories().space();
    if (!space) {
      std::fprintf(stderr, "plyr: unable to list %s; nothing was sent\n", files_.memoryName());
      return false;
    }
    const uint64_t available = uint64_t{space->first} + replacedBytes_;
    // With 10 MB free, replacing an 8 MB file by one of 6 MB and adding 9 MB passes: 15 of 18 MB,
    // and 6 fits into 10. Replacing a 20 MB file by one of 12 MB needs only 12 of 30 MB, yet fails
    // because 12 does not fit beside the old version.
    if (needed <= available && largestReplace <= space->first) return true;
    std::fprintf(
        stderr, "plyr: not enough space: the files need %s, %s free on %s%s; nothing was sent\n",
        megabytes(needed).c_str(), megabytes(space->first).c_str(), files_.memoryName(),
        replacedBytes_ > 0 ? " (a replaced file goes only once its new version is whole)" : "");
    return false;
  }

  // Makes the directories -r needs; a player that keeps none takes the files into the root.
  bool makeFolders(PutPlan& plan) {
    DirectoryCache& directories = files_.directories();
    for (const PlayerPath& folder : plan.folders) {
      // A directory that is already there is used as it is, so a folder can be put again.
      if (directories.state(folder) == DirectoryCache::State::present) continue;
      const FileResult made = files_.makeDirectory(folder);
      if (made) {
        std::printf("made directory %s\n", terminalSafe(folder.text()).c_str());
        continue;
      }
      // This one error does not end the run: the plan is rewritten for the root, and returning at
      // once leaves the remaining directories unmade.
      if (made.error == EPERM) {
        std::fprintf(stderr, "plyr: %s: the files go into the root of %s\n", made.message.c_str(),
                     files_.memoryName());
        intoRoot(plan);
        return true;
      }
      std::fprintf(stderr, "plyr: %s; nothing was sent\n", made.message.c_str());
      return false;
    }
    return true;
  }

  void intoRoot(PutPlan& plan) {
    PutPlan moved;
    std::vector<Action> actions;
    for (size_t i = 0; i < plan.items.size(); ++i) {
      if (actions_[i] != Action::send) continue;
      PutItem item = plan.items[i];
      // Only the last element is kept: \MUSIC\A.MP3 becomes \A.MP3.
      item.target = PlayerPath().child(item.target.leaf());
      moved.items.push_back(item);
    }
    // Names that were distinct in their directories can now collide: \X\1.MP3 and \Y\1.MP3 both
    // become \1.MP3.
    dropClashes(moved);
    for (const std::string& problem : moved.problems) {
      std::fprintf(stderr, "plyr: not sent: %s\n", problem.c_str());
      summary_.failed();
    }
    plan.items = moved.items;
    // The list may have become shorter, so the old actions would no longer line up with the items.
    actions_.assign(plan.items.size(), Action::send);
  }

  // Sends one file; 0, or the control's code of the failure (-1 when it gave none).
  int send(const PutItem& item, bool replace, size_t index, size_t count) {
    session_.console.beginItem(item.source.filename().string(), index, count);
    ListedEntry stored;
    const FileResult sent = files_.send({item.source, item.target, replace}, &stored);
    session_.console.endProgress();
    if (!sent) {
      std::fprintf(stderr, "plyr: %s\n", sent.message.c_str());
      summary_.failed();
      // run() takes 0 for success, so a failure without a code of its own must not be passed on as
      // 0.
      return sent.controlCode != 0 ? sent.controlCode : -1;
    }
    // Built from the name in the stored entry rather than the one asked for, so that the message
    // and verify() address the file as the player lists it.
    const PlayerPath kept = item.target.parent().child(stored.name());
    std::printf("put %s as %s%s\n", item.source.c_str(), terminalSafe(kept.transferText()).c_str(),
                replace ? " (replaced)" : "");
    // Comes after the file has been stored: a mismatch counts as a failure, but the file is not
    // removed from the player here.
    if (options_.verify && !verify(item, kept, stored)) {
      summary_.failed();
      return -1;
    }
    summary_.succeeded();
    return 0;
  }

  // Reads the stored file back into a private folder and compares it a block at a time.
  bool verify(const PutItem& item, const PlayerPath& kept, const ListedEntry& stored) {
    ReceivedFile copy(fs::temp_directory_path() / "plyr-verify");
    if (!copy.open()) {
      std::fprintf(stderr, "plyr: verify: unable to create a temporary file\n");
      return false;
    }
    const FileResult read = files_.receive(kept, copy.partPath());
    session_.console.endProgress();
    if (!read) {
      std::fprintf(stderr, "plyr: verify: %s\n", read.message.c_str());
      return false;
    }
    // The header counts as dropped only when the sizes differ by exactly its length: a source of
    // 1048 bytes stored as 1000 is compared from its byte 48 on, any other from its first byte.
    const bool stripped = stored.size + kVoiceHeaderBytes == item.size;
    if (!sameBytes(item.source, stripped ? kVoiceHeaderBytes : 0, copy.partPath())) {
      std::fprintf(stderr, "plyr: verify: %s differs from %s on the player\n", item.source.c_str(),
                   terminalSafe(kept.text()).c_str());
      return false;
    }
    std::printf("verified %s\n", terminalSafe(kept.transferText()).c_str());
    return true;
  }

  // Both references are kept, so the session and the options must outlive the Upload, as they do
  // in runPut().
  ControlSession& session_;
  const PutOptions& options_;
  PlayerFiles files_;
  std::vector<Action> actions_;
  // The space that files about to be replaced take up now; classify() adds it up and checkSpace()
  // counts it as available.
  uint64_t replacedBytes_ = 0;
  BatchSummary summary_{"sent"};
};

// Returns 2 for options that do not go together, before any plan or session exists, and 1 when the
// session is not ready; otherwise the status comes from the upload.
int runPut(const ControlOptions& controlOptions, const PutOptions& options) {
  if (!options.request.as.empty() &&
      (options.request.files.size() > 1 || options.request.recursive)) {
    std::fprintf(stderr, "plyr: --as names one file, but %zu were given\n",
                 options.request.files.size());
    return 2;
  }
  if (options.force && options.skipExisting) {
    std::fprintf(stderr, "plyr: give --force or --skip-existing, not both\n");
    return 2;
  }
  PutPlan plan = planPut(options.request);
  ControlSession session(controlOptions);
  if (!session.ready()) return 1;
  return Upload(session, options).run(plan);
}
}  // namespace

void addPutCommand(CLI::App& app, ControlOptions& options, int& exitCode) {
  // Shared because parsing fills these options after this function has returned; the callback's
  // copy of the pointer keeps them alive until then.
  auto put = std::make_shared<PutOptions>();
  CLI::App* command = app.add_subcommand("put", "Copy files (and with -r folders) to the player");
  command->add_option("FILE", put->request.files, "Files to copy; folders with -r")->required();
  command->add_flag("-r,--recursive", put->request.recursive,
                    "Copy folders: their files go into a directory of the same name");
  command->add_option("--as", put->request.as, "Name on the player (one file only)");
  command->add_option("--dir", put->request.dir, "Directory on the player (default: the root)");
  put->memory.addTo(*command);
  command->add_flag("--verify", put->verify, "Read each file back and compare");
  command->add_flag("--force", put->force,
                    "Replace files of the same name on the player (the old one stays until the "
                    "new one is whole)");
  command->add_flag("--skip-existing", put->skipExisting,
                    "Skip files the player holds with the same size and date");
  command->add_flag("--stop-on-error", put->stopOnError,
                    "Stop at the first file that is refused or fails");
  // options and exitCode are captured by reference and must still exist when the command line is
  // parsed. The status leaves through exitCode, as a callback returns nothing.
  command->callback([&options, &exitCode, put] { exitCode = runPut(options, *put); });
}

}  // namespace plyr
