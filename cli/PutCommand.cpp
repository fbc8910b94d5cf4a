// put: files and folders of the PC onto the player, all in one held link.

#include <strings.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <map>
#include <set>
#include <vector>

#include "BatchSummary.h"
#include "Commands.h"
#include "ControlSession.h"
#include "FileComparison.h"
#include "PlayerDirectories.h"
#include "PlayerNameCheck.h"
#include "PlayerPath.h"
#include "ReceivedFile.h"
#include "SafeText.h"

namespace plyr {

namespace {
namespace fs = std::filesystem;

// A wave file that wraps the player's own voice data is stored without this header, as .SC4.
constexpr uint64_t kVoiceHeaderBytes = 48;
// The player keeps times in steps of two seconds.
constexpr std::time_t kTimeStepSeconds = 2;

struct PutOptions {
  std::vector<std::string> files;
  std::string as;
  std::string dir;
  MemoryOption memory;
  bool verify = false;
  bool recursive = false;
  bool force = false;
  bool skipExisting = false;
  bool stopOnError = false;
};

// One file to send and where it goes.
struct PutItem {
  fs::path source;
  std::string directory;  // on the player, from the root
  std::string name;       // in that directory
  uint64_t size = 0;
  std::time_t modified = 0;
  bool replace = false;  // a file of that name is removed first
};

// What the command will do, found before anything is sent.
struct PutPlan {
  std::vector<PutItem> items;
  std::vector<std::string> folders;  // directories that -r makes when missing, parents first
  std::vector<std::string> problems;
};

std::string megabytes(uint64_t bytes) {
  char text[32];
  std::snprintf(text, sizeof text, "%.1f MB", static_cast<double>(bytes) / 1e6);
  return text;
}

std::time_t modifiedTime(const fs::path& file) {
  struct stat status {};
  return ::stat(file.c_str(), &status) == 0 ? status.st_mtime : 0;
}

void addFile(PutPlan& plan, const fs::path& file, const std::string& directory,
             const std::string& name) {
  std::error_code error;
  PutItem item{file, directory, name, fs::file_size(file, error), modifiedTime(file)};
  if (error)
    plan.problems.push_back(file.string() + ": cannot be read (" + error.message() + ")");
  else if (item.size == 0)
    plan.problems.push_back(file.string() +
                            ": the file is empty, and the player keeps no empty "
                            "files");
  else if (const std::string problem = playerNameProblem(name); !problem.empty())
    plan.problems.push_back(file.string() + ": " + problem);
  else
    plan.items.push_back(item);
}

// The files of folder, and of the folders in it, into directory; in name order.
void addFolder(PutPlan& plan, const fs::path& folder, const std::string& directory) {
  plan.folders.push_back(directory);
  std::error_code error;
  std::vector<fs::directory_entry> entries;
  for (const auto& entry : fs::directory_iterator(folder, error)) entries.push_back(entry);
  if (error) {
    plan.problems.push_back(folder.string() + ": cannot be read (" + error.message() + ")");
    return;
  }
  std::sort(entries.begin(), entries.end());
  for (const fs::directory_entry& entry : entries) {
    const std::string name = entry.path().filename().string();
    if (entry.is_directory(error)) {
      if (const std::string problem = playerNameProblem(name); !problem.empty())
        plan.problems.push_back(entry.path().string() + ": " + problem);
      else
        addFolder(plan, entry.path(), childOf(directory, name));
    } else if (entry.is_regular_file(error)) {
      addFile(plan, entry.path(), directory, name);
    }
  }
}

// Two files of the batch that the player would keep under one name.
void findClashes(PutPlan& plan) {
  std::map<std::string, const PutItem*> seen;
  for (const PutItem& item : plan.items) {
    std::string key = childOf(item.directory, item.name);
    for (char& c : key) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    const auto [first, fresh] = seen.emplace(key, &item);
    if (!fresh)
      plan.problems.push_back(item.source.string() + ": " + first->second->source.string() +
                              " goes to the same name " + childOf(item.directory, item.name));
  }
}

PutPlan planPut(const PutOptions& options) {
  PutPlan plan;
  const std::string target = options.dir.empty() ? "\\" : fromRoot(options.dir);
  for (const std::string& argument : options.files) {
    fs::path path = fs::absolute(argument).lexically_normal();
    if (!path.has_filename()) path = path.parent_path();
    std::error_code error;
    if (fs::is_directory(path, error)) {
      const std::string name = path.filename().string();
      if (!options.recursive)
        plan.problems.push_back(argument + ": a folder (put -r sends a folder)");
      else if (const std::string problem = playerNameProblem(name); !problem.empty())
        plan.problems.push_back(argument + ": " + problem);
      else
        addFolder(plan, path, childOf(target, name));
    } else if (fs::exists(path, error)) {
      addFile(plan, argument, target, options.as.empty() ? path.filename().string() : options.as);
    } else {
      plan.problems.push_back(argument + ": no such file on the PC");
    }
  }
  findClashes(plan);
  return plan;
}

class Upload {
 public:
  Upload(ControlSession& session, const PutOptions& options)
      : session_(session), options_(options), directories_(session.control, options.memory) {}

  int run(PutPlan& plan) {
    for (const std::string& problem : plan.problems) {
      std::fprintf(stderr, "plyr: not sent: %s\n", problem.c_str());
      summary_.failed();
    }
    if (plan.items.empty() || (options_.stopOnError && summary_.failures() > 0))
      return summary_.finish();
    if (!session_.open(options_.memory)) return 1;
    if (!prepareFolders(plan) || !classify(plan) || !checkSpace(plan)) {
      for (size_t i = 0; i < plan.items.size(); ++i) summary_.failed();
      return summary_.finish();
    }
    const size_t count = plan.items.size() > 1 ? plan.items.size() : 0;
    for (size_t i = 0; i < plan.items.size(); ++i) {
      if (session_.interrupted()) {
        std::fprintf(stderr, "plyr: interrupted; not sent: %zu of %zu files\n",
                     plan.items.size() - i, plan.items.size());
        break;
      }
      if (!send(plan.items[i], i, count) && options_.stopOnError) {
        for (size_t rest = i + 1; rest < plan.items.size(); ++rest) summary_.failed();
        break;
      }
    }
    return session_.ended(summary_.finish());
  }

 private:
  const char* memory() const { return options_.memory.name(); }

  void refuse(PutItem& item, const std::string& why) {
    std::fprintf(stderr, "plyr: not sent: %s: %s\n", item.source.c_str(), why.c_str());
    summary_.failed();
    item.name.clear();
  }

  // Makes the directories -r needs; a player that keeps none takes the files into the root.
  bool prepareFolders(PutPlan& plan) {
    for (const std::string& folder : plan.folders) {
      if (!makeDirectory(folder)) {
        if (noDirectories_) {
          std::fprintf(stderr,
                       "plyr: the %s keeps no directories: the files go into the root of %s\n",
                       session_.control.getText("PlayerModel").c_str(), memory());
          for (PutItem& item : plan.items) item.directory = "\\";
          findClashesAfterMove(plan);
          return true;
        }
        return false;
      }
    }
    return true;
  }

  void findClashesAfterMove(PutPlan& plan) {
    PutPlan moved;
    moved.items = plan.items;
    findClashes(moved);
    for (const std::string& problem : moved.problems) {
      std::fprintf(stderr, "plyr: not sent: %s\n", problem.c_str());
      summary_.failed();
    }
    if (!moved.problems.empty()) {
      std::set<std::string> seen;
      std::vector<PutItem> kept;
      for (PutItem& item : plan.items) {
        std::string key = item.name;
        for (char& c : key) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        if (seen.insert(key).second) kept.push_back(item);
      }
      plan.items = kept;
    }
  }

  // Makes path and the directories above it that are missing (mkdir -p).
  bool makeDirectory(const std::string& path) {
    switch (directories_.state(path)) {
      case PlayerDirectories::State::present:
        return true;
      case PlayerDirectories::State::notDirectory:
        std::fprintf(stderr, "plyr: %s in %s is a file, not a directory\n", path.c_str(), memory());
        return false;
      case PlayerDirectories::State::unreadable:
        std::fprintf(stderr, "plyr: unable to list %s of %s\n", parentOf(path).c_str(), memory());
        return false;
      case PlayerDirectories::State::missing:
        break;
    }
    if (parentOf(path) != "\\" && !makeDirectory(parentOf(path))) return false;
    const bool quietBefore = !session_.console.failed();
    session_.console.beginStep("Making the directory " + terminalSafe(path));
    const bool made =
        session_.control.callBool(options_.memory.member("MakeDirIn"), CallArgs().text(path));
    session_.console.endStep();
    // Making a directory connects afresh and closes the link at its end.
    if (!session_.reopen()) return false;
    directories_.forget(parentOf(path));
    if (made) {
      std::printf("made directory %s\n", terminalSafe(path).c_str());
      return true;
    }
    noDirectories_ = quietBefore && !session_.console.failed();
    if (!noDirectories_)
      std::fprintf(stderr, "plyr: unable to make the directory %s in %s\n", path.c_str(), memory());
    return false;
  }

  // Sorts out the names the target directories already hold.
  bool classify(PutPlan& plan) {
    for (PutItem& item : plan.items) {
      if (item.name.empty()) continue;
      const PlayerDirectories::State state = directories_.state(item.directory);
      if (state == PlayerDirectories::State::unreadable) {
        std::fprintf(stderr, "plyr: unable to list %s of %s\n", item.directory.c_str(), memory());
        return false;
      }
      if (state != PlayerDirectories::State::present) {
        refuse(item,
               "no directory " + item.directory + " in " + memory() + " (plyr mkdir -p makes it)");
        continue;
      }
      const ListedEntry* there = directories_.contents(item.directory)->find(item.name);
      if (!there) continue;
      const std::string where =
          terminalSafe(childOf(item.directory, there->name())) + " in " + memory();
      if (there->directory) {
        refuse(item, where + " is a directory");
      } else if (options_.force) {
        item.replace = true;
      } else if (options_.skipExisting && there->size == item.size &&
                 std::abs(there->modified() - item.modified) <= kTimeStepSeconds) {
        std::printf("skipped %s: %s has the same size and date\n", item.source.c_str(),
                    where.c_str());
        summary_.skipped();
        item.name.clear();
      } else {
        refuse(item, where +
                         " exists (--force replaces it; --skip-existing skips files of "
                         "the same size and date)");
      }
    }
    return true;
  }

  // The files to send must fit into the free space the listing shows.
  bool checkSpace(const PutPlan& plan) {
    uint64_t needed = 0, freed = 0;
    for (const PutItem& item : plan.items) {
      if (item.name.empty()) continue;
      needed += item.size;
      if (item.replace) freed += directories_.contents(item.directory)->find(item.name)->size;
    }
    const DirectoryContents* any = directories_.contents(
        directories_.current().empty() ? std::string("\\") : directories_.current());
    if (!any) return false;
    const uint64_t available = uint64_t{any->freeSpace} + freed;
    if (needed <= available) return true;
    std::fprintf(stderr,
                 "plyr: not enough space: the files need %s, %s free on %s; nothing was sent\n",
                 megabytes(needed).c_str(), megabytes(available).c_str(), memory());
    return false;
  }

  bool removeOld(const PutItem& item) {
    const std::string path = fromRoot(childOf(item.directory, item.name));
    session_.console.beginStep("Removing " + terminalSafe(path) + " to replace it");
    const bool removed =
        session_.control.callBool(options_.memory.member("DeleteFileIn"), CallArgs().text(path));
    session_.console.endStep();
    if (!removed) {
      std::fprintf(stderr, "plyr: unable to remove %s from %s to replace it\n",
                   terminalSafe(path).c_str(), memory());
      session_.reopen();
      return false;
    }
    return true;
  }

  // Sends one file; the listing of its directory afterwards must show what the player kept.
  bool send(const PutItem& item, size_t index, size_t count) {
    if (item.name.empty()) return true;
    if (item.replace && !removeOld(item)) {
      summary_.failed();
      return false;
    }
    const DirectoryContents* before = item.replace || directories_.current() != item.directory
                                          ? directories_.relist(item.directory)
                                          : directories_.contents(item.directory);
    if (!before) {
      std::fprintf(stderr, "plyr: not sent: %s: unable to list %s of %s\n", item.source.c_str(),
                   item.directory.c_str(), memory());
      summary_.failed();
      return false;
    }
    const DirectoryContents old = *before;
    const std::string target = inDirectory(item.directory, item.name);
    session_.console.beginItem(item.source.filename().string(), index + 1, count);
    const bool sent =
        session_.control.callBool(options_.memory.member("CopyTo"),
                                  CallArgs().text(fs::absolute(item.source).string()).text(target));
    session_.console.endProgress();
    if (!sent) {
      std::fprintf(stderr, "plyr: not sent: %s to %s in %s\n", item.source.c_str(),
                   terminalSafe(fromRoot(target)).c_str(), memory());
      summary_.failed();
      session_.reopen();
      removePartial(item, old);
      return false;
    }
    const ListedEntry* kept = newEntry(item, old);
    if (!kept) {
      std::fprintf(stderr, "plyr: the player did not keep %s in %s\n",
                   terminalSafe(fromRoot(target)).c_str(), memory());
      summary_.failed();
      return false;
    }
    const std::string stored = kept->name();
    std::printf("put %s as %s\n", item.source.c_str(),
                terminalSafe(inDirectory(item.directory, stored)).c_str());
    if (options_.verify && !verify(item, *kept)) {
      summary_.failed();
      return false;
    }
    summary_.succeeded();
    return true;
  }

  // The entry the upload added to the directory, listed again: the name the player chose (a
  // long name may be kept under another) with the file's size.
  const ListedEntry* newEntry(const PutItem& item, const DirectoryContents& old) {
    const DirectoryContents* after = directories_.relist(item.directory);
    if (!after) return nullptr;
    const ListedEntry* found = nullptr;
    for (const ListedEntry& entry : after->entries) {
      if (entry.directory) continue;
      const bool known =
          std::any_of(old.entries.begin(), old.entries.end(), [&entry](const ListedEntry& o) {
            return strcasecmp(o.shortName.c_str(), entry.shortName.c_str()) == 0;
          });
      if (known || !sizeFits(item, entry)) continue;
      // Of several new entries (another program at work) the one under the name sent wins.
      if (!found || entry.named(item.name)) found = &entry;
    }
    return found;
  }

  // The size the listing shows for the file: its own, without the wave header of a voice
  // recording, or with a title image before the data.
  static bool sizeFits(const PutItem& item, const ListedEntry& entry) {
    return entry.size >= item.size ||
           (item.size > kVoiceHeaderBytes && entry.size == item.size - kVoiceHeaderBytes);
  }

  // An upload that failed part-way may have left a file the player shows: removed, so a retry
  // is not refused as an existing name.
  void removePartial(const PutItem& item, const DirectoryContents& old) {
    const DirectoryContents* after = directories_.relist(item.directory);
    if (!after) return;
    for (const ListedEntry& entry : after->entries) {
      if (entry.directory || old.find(entry.shortName)) continue;
      const std::string path = terminalSafe(fromRoot(childOf(item.directory, entry.name())));
      if (session_.control.callBool(
              options_.memory.member("DeleteFileIn"),
              CallArgs().text(fromRoot(childOf(item.directory, entry.name()))))) {
        std::fprintf(stderr, "plyr: removed the incomplete %s from %s\n", path.c_str(), memory());
      } else {
        std::fprintf(stderr,
                     "plyr: %s in %s is incomplete; remove it with plyr rm before sending again\n",
                     path.c_str(), memory());
        session_.reopen();
      }
      directories_.forget(item.directory);
    }
  }

  // Reads the stored file back into a private folder and compares it a block at a time.
  bool verify(const PutItem& item, const ListedEntry& kept) {
    const std::string stored = inDirectory(item.directory, kept.name());
    ReceivedFile copy(fs::temp_directory_path() / "plyr-verify");
    if (!copy.open()) {
      std::fprintf(stderr, "plyr: verify: unable to create a temporary file\n");
      return false;
    }
    const bool read = session_.control.callBool(options_.memory.member("CopyFrom"),
                                                CallArgs().text(stored).text(copy.partPath()));
    session_.console.endProgress();
    if (!read) {
      std::fprintf(stderr, "plyr: verify: unable to read %s back\n", terminalSafe(stored).c_str());
      session_.reopen();
      return false;
    }
    const bool stripped = kept.size + kVoiceHeaderBytes == item.size;
    if (!sameBytes(item.source, stripped ? kVoiceHeaderBytes : 0, copy.partPath())) {
      std::fprintf(stderr, "plyr: verify: %s differs from %s on the player\n", item.source.c_str(),
                   terminalSafe(stored).c_str());
      return false;
    }
    std::printf("verified %s\n", terminalSafe(stored).c_str());
    return true;
  }

  ControlSession& session_;
  const PutOptions& options_;
  PlayerDirectories directories_;
  BatchSummary summary_{"sent"};
  bool noDirectories_ = false;
};

int runPut(const ControlOptions& controlOptions, const PutOptions& options) {
  if (!options.as.empty() && (options.files.size() > 1 || options.recursive)) {
    std::fprintf(stderr, "plyr: --as names one file, but %zu were given\n", options.files.size());
    return 2;
  }
  if (options.force && options.skipExisting) {
    std::fprintf(stderr, "plyr: give --force or --skip-existing, not both\n");
    return 2;
  }
  PutPlan plan = planPut(options);
  ControlSession session(controlOptions);
  if (!session.ready()) return 1;
  return Upload(session, options).run(plan);
}
}  // namespace

void addPutCommand(CLI::App& app, ControlOptions& options, int& exitCode) {
  auto put = std::make_shared<PutOptions>();
  CLI::App* command = app.add_subcommand("put", "Copy files (and with -r folders) to the player");
  command->add_option("FILE", put->files, "Files to copy; folders with -r")->required();
  command->add_flag("-r,--recursive", put->recursive,
                    "Copy folders: their files go into a directory of the same name");
  command->add_option("--as", put->as, "Name on the player (one file only)");
  command->add_option("--dir", put->dir, "Directory on the player (default: the root)");
  put->memory.addTo(*command);
  command->add_flag("--verify", put->verify, "Read each file back and compare");
  command->add_flag("--force", put->force, "Replace files of the same name on the player");
  command->add_flag("--skip-existing", put->skipExisting,
                    "Skip files the player holds with the same size and date");
  command->add_flag("--stop-on-error", put->stopOnError,
                    "Stop at the first file that is refused or fails");
  command->callback([&options, &exitCode, put] { exitCode = runPut(options, *put); });
}

}  // namespace plyr
