/*
 * Turns the paths given to a put into a plan of files, directories and problems. planPut hands
 * each argument to addFile or addFolder, and addFolder calls itself for the folders inside. They
 * all append to the same plan, and a problem is recorded there while planning goes on with the
 * next entry. dropClashes runs last, over the items of all arguments together.
 */
#include "PutPlan.h"

#include <sys/stat.h>

#include <algorithm>
#include <map>

#include "PlayerNameCheck.h"
#include "SafeText.h"

namespace plyr {

namespace {
namespace fs = std::filesystem;

// Gives 0 when stat fails, the same as PutItem's default.
std::time_t modifiedTime(const fs::path& file) {
  struct stat status {};
  return ::stat(file.c_str(), &status) == 0 ? status.st_mtime : 0;
}

std::string upper(std::string text) {
  // toupper is undefined for a negative char, hence the step through unsigned char.
  for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return text;
}

void addFile(PutPlan& plan, const fs::path& file, const PlayerPath& target) {
  std::error_code error;
  // On failure file_size sets error and returns the largest value, not 0, so error is tested
  // before the size.
  PutItem item{file, target, fs::file_size(file, error), modifiedTime(file)};
  if (error)
    plan.problems.push_back(file.string() + ": cannot be read (" + error.message() + ")");
  else if (item.size == 0)
    plan.problems.push_back(file.string() +
                            ": the file is empty, and the player keeps no "
                            "empty files");
  else if (const std::string problem = playerNameProblem(target.leaf()); !problem.empty())
    plan.problems.push_back(file.string() + ": " + problem);
  else
    plan.items.push_back(item);
}

// The files of folder, and of the folders in it, into directory; in name order.
void addFolder(PutPlan& plan, const fs::path& folder, const PlayerPath& directory) {
  // Recorded before the folders inside are visited, which puts parents ahead of their children.
  plan.folders.push_back(directory);
  std::error_code error;
  std::vector<fs::directory_entry> entries;
  for (const auto& entry : fs::directory_iterator(folder, error)) entries.push_back(entry);
  if (error) {
    plan.problems.push_back(folder.string() + ": cannot be read (" + error.message() + ")");
    return;
  }
  // Directory order is unspecified; sorting also settles which of two clashing names stays: A.TXT
  // sorts before a.txt, so a.txt becomes the problem.
  std::sort(entries.begin(), entries.end());
  for (const fs::directory_entry& entry : entries) {
    const std::string name = entry.path().filename().string();
    if (entry.is_directory(error)) {
      if (const std::string problem = playerNameProblem(name); !problem.empty())
        plan.problems.push_back(entry.path().string() + ": " + problem);
      else
        addFolder(plan, entry.path(), directory.child(name));
    } else if (entry.is_regular_file(error)) {
      addFile(plan, entry.path(), directory.child(name));
    }
  }
}
}  // namespace

void dropClashes(PutPlan& plan) {
  std::map<std::string, fs::path> seen;
  std::vector<PutItem> kept;
  for (PutItem& item : plan.items) {
    // emplace leaves an existing entry alone, so a third clash is also reported against the first
    // file.
    const auto [first, fresh] = seen.emplace(upper(item.target.text()), item.source);
    if (fresh) {
      kept.push_back(std::move(item));
      continue;
    }
    plan.problems.push_back(item.source.string() + ": " + first->second.string() +
                            " goes to the same name " + terminalSafe(item.target.text()));
  }
  plan.items = std::move(kept);
}

PutPlan planPut(const PutRequest& request) {
  PutPlan plan;
  const PlayerPath target = PlayerPath::parse(request.dir);
  for (const std::string& argument : request.files) {
    if (argument.empty()) {
      plan.problems.push_back("\"\": an empty file name");
      continue;
    }
    std::error_code error;
    fs::path path = fs::absolute(argument, error).lexically_normal();
    if (error) {
      plan.problems.push_back(argument + ": " + error.message());
      continue;
    }
    // A path ending in a slash has no filename: in /home/u, "." normalizes to /home/u/, and its
    // parent path /home/u gives the name u.
    if (!path.has_filename()) path = path.parent_path();
    if (fs::is_directory(path, error)) {
      const std::string name = path.filename().string();
      if (!request.recursive)
        plan.problems.push_back(argument + ": a folder (put -r sends a folder)");
      else if (const std::string problem = playerNameProblem(name); !problem.empty())
        plan.problems.push_back(argument + ": " + problem);
      else
        addFolder(plan, path, target.child(name));
    } else if (fs::exists(path, error)) {
      // request.as applies to every plain file, so with two of them the second ends up as a clash.
      addFile(plan, argument,
              target.child(request.as.empty() ? path.filename().string() : request.as));
    } else {
      plan.problems.push_back(argument + ": no such file on the PC");
    }
  }
  dropClashes(plan);
  return plan;
}

}  // namespace plyr
