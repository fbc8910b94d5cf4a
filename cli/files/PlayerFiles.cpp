/*
 * Carries out sends, receives, renames and removals on one memory, each as check, act, then update
 * the cache. The checks use the directory cache and give precise errors before the player is asked
 * to change anything. An error mark is taken just before the control acts, so that failedStep can
 * pick out that step's reason and reopen the link. The cache is told of a change even when the
 * step failed, since the player may have been altered part of the way. Entry pointers come from
 * that cache, so they must not be used after a relist or a reported change.
 */
#include "PlayerFiles.h"

#include <strings.h>

#include <cerrno>
#include <cstdio>

#include "PlayerNameCheck.h"
#include "SafeText.h"
#include "platform/CodePage.h"
#include "plyrlink_errors.h"

namespace plyr {

namespace {
namespace fs = std::filesystem;

// A wave file that wraps the player's own voice data is stored without this header, as .SC4.
constexpr uint64_t kVoiceHeaderBytes = 48;
// The player's clusters: 16 KiB on a memory above 8 MiB, 8 KiB below (as the control counts).
constexpr uint32_t kLargeMemory = 0x800000;
constexpr uint64_t kLargeCluster = 16384, kSmallCluster = 8192;
// The longest name the player keeps, in bytes of its code page; shorter on two families.
constexpr size_t kLongNameLimit = 80, kShortLongNameLimit = 70;
// Gives ~PLYR1 to ~PLYR99, at most seven characters before the extension, which fits the eight of
// an 8.3 name.
constexpr int kTemporaryNames = 99;

size_t longNameLimit(const std::string& model) {
  return model.starts_with("QX-51") || model.starts_with("QX-RB") ? kShortLongNameLimit
                                                                  : kLongNameLimit;
}

// An error counts as size 0, so send turns away a source it cannot measure by the same check that
// stops an empty one.
uint64_t fileSize(const fs::path& file) {
  std::error_code error;
  const uint64_t size = fs::file_size(file, error);
  return error ? 0 : size;
}

// The size the listing shows for a file of size bytes: its own, without the wave header of a
// voice recording, or with a title image before the data.
bool sizeFits(uint64_t size, const ListedEntry& entry) {
  // For a sent file of 1048 bytes, a listed size of 1000 fits as a voice recording without its
  // 48-byte header, and 1048 or more fits as stored whole or with an image. A listed 900 does not
  // fit, so a cut-off file is not taken for the sent one.
  return entry.size >= size || (size > kVoiceHeaderBytes && entry.size == size - kVoiceHeaderBytes);
}

// Entries are matched across two listings by short name, because the player may keep a long name
// in another form than the one sent.
bool listsShortName(const DirectoryContents& dir, const std::string& shortName) {
  for (const ListedEntry& entry : dir.entries)
    if (strcasecmp(entry.shortName.c_str(), shortName.c_str()) == 0) return true;
  return false;
}

// Joins the stem of name to the extension of model: "memo.wav" with "~PLYR1.SC4" gives "memo.SC4",
// and "memo" gives "memo.SC4" as well. Only the last dot counts, and a model without a dot leaves
// name as it is.
std::string withExtensionOf(const std::string& name, const std::string& model) {
  const size_t dot = name.find_last_of('.'), modelDot = model.find_last_of('.');
  if (modelDot == std::string::npos) return name;
  return name.substr(0, dot == std::string::npos ? name.size() : dot) + model.substr(modelDot);
}
}  // namespace

PlayerFiles::PlayerFiles(ControlSession& session, plyrlink::Memory memory)
    : session_(session),
      control_(session.control()),
      memory_(memory),
      directories_(control_, memory) {}

std::string PlayerFiles::where(const PlayerPath& path) const {
  return terminalSafe(path.text()) + " in " + memoryName();
}

// The general name check comes first, then the length for this model. Length is counted after
// conversion to the player's code page, not in UTF-8 bytes, so an accented letter may count for
// less than it takes in UTF-8. With a limit of 80, 80 bytes pass and 81 are refused.
std::string PlayerFiles::nameProblem(const std::string& name) {
  if (std::string problem = playerNameProblem(name); !problem.empty()) return problem;
  const size_t length = plyrlink::fromUtf8(name).size();
  const size_t limit = longNameLimit(control_.get(plyrlink::property::PlayerModel));
  if (length > limit)
    return "the name is " + std::to_string(length) +
           " characters long; the player keeps names of " + "at most " + std::to_string(limit);
  return {};
}

// Rounds up to whole clusters: 20000 bytes take 32768 with 16384-byte clusters and 24576 with
// 8192-byte ones, and 0 stays 0. When the memory's size is unknown, the small cluster is used. A
// total of exactly 0x800000 still counts as small.
uint64_t PlayerFiles::footprint(uint64_t size) {
  const auto space = directories_.space();
  const uint64_t cluster = space && space->second > kLargeMemory ? kLargeCluster : kSmallCluster;
  return (size + cluster - 1) / cluster * cluster;
}

// The error and the interrupt state are read before the link is reopened, so that they describe
// the failed step and not the reconnection. An interruption outranks the control's code: the errno
// is EINTR and the message leaves out the control's text, though the code itself is still
// returned.
FileResult PlayerFiles::failedStep(int mark, const std::string& what) {
  const auto [code, text] = session_.console.lastErrorSince(mark);
  if (code == PLYRLINK_ERROR_WRITE_PROTECTED) writeProtected_ = true;
  const bool interrupted = session_.interrupted();
  session_.reopen();
  std::string message = what;
  if (interrupted)
    message += " (interrupted)";
  else if (code != 0)
    message += ": error " + std::to_string(code) + ": " + text;
  return fileFailed(interrupted ? EINTR : errnoForControlError(code), message, code);
}

// Tries numbers upward until dir lists no such name, long or short, in any case. The extension is
// kept: "song.mp3" gives "~PLYR1.mp3", or "~PLYR2.mp3" if the first is taken. An empty result
// means that all the names are in use, and the caller must check for it.
std::string PlayerFiles::temporaryName(const DirectoryContents& dir,
                                       const std::string& name) const {
  const std::string extension =
      name.find('.') == std::string::npos ? std::string() : name.substr(name.find_last_of('.'));
  for (int k = 1; k <= kTemporaryNames; ++k) {
    const std::string candidate = "~PLYR" + std::to_string(k) + extension;
    if (!dir.find(candidate)) return candidate;
  }
  return {};
}

// Finds what a transfer added by listing dir again and passing over directories, sizes that do not
// fit, and short names already in before. The result points into the cache, or is null when
// nothing qualifies or the listing fails.
const ListedEntry* PlayerFiles::newEntry(const PlayerPath& dir, const DirectoryContents& before,
                                         const std::string& sentName, uint64_t size) {
  const DirectoryContents* after = directories_.relist(dir);
  if (!after) return nullptr;
  const ListedEntry* found = nullptr;
  for (const ListedEntry& entry : after->entries) {
    if (entry.directory || !sizeFits(size, entry)) continue;
    if (listsShortName(before, entry.shortName)) continue;
    // Of several new entries (another program at work) the one under the name sent wins.
    if (!found || entry.named(sentName)) found = &entry;
  }
  return found;
}

// Treats each file whose short name is not in before as a leftover of the failed transfer, so
// before must have been taken right ahead of it. Failures here are only printed, since the caller
// already holds the error to return.
void PlayerFiles::removePartial(const PlayerPath& dir, const DirectoryContents& before) {
  const DirectoryContents* after = directories_.relist(dir);
  if (!after) return;
  // Copied out of the cache, because changed(dir) in the loop below erases the listing that these
  // entries come from.
  std::vector<ListedEntry> partial;
  for (const ListedEntry& entry : after->entries)
    if (!entry.directory && !listsShortName(before, entry.shortName)) partial.push_back(entry);
  for (const ListedEntry& entry : partial) {
    const PlayerPath path = dir.child(entry.name());
    if (control_.deleteFile(memory_, path.text()))
      std::fprintf(stderr, "plyr: removed the incomplete %s\n", where(path).c_str());
    else
      std::fprintf(stderr, "plyr: %s is incomplete; remove it before sending again\n",
                   where(path).c_str());
    directories_.changed(dir);
  }
}

// Checks name, directory, clash, size and room in that order, then transfers and confirms the
// result from a new listing. A new file goes out under its own name; a replacement goes out under
// a temporary one and is finished by replaceWith. stored is written only when the send succeeds.
FileResult PlayerFiles::send(const SendRequest& request, ListedEntry* stored) {
  const PlayerPath dir = request.target.parent();
  const std::string& name = request.target.leaf();
  if (const std::string problem = nameProblem(name); !problem.empty())
    return fileFailed(EINVAL, "cannot keep " + where(request.target) + ": " + problem);
  if (directories_.state(dir) != DirectoryCache::State::present)
    return fileFailed(ENOENT, "no directory " + where(dir));
  // A fresh listing: the control checks the name against it, and it gives the free space.
  const DirectoryContents* listed = directories_.relist(dir);
  if (!listed) return fileFailed(EIO, "unable to list " + where(dir));
  // A copy, not a reference: the listing is replaced after the transfer, while this one must
  // remain as the state to compare with. existing points into it and so stays valid to the end.
  const DirectoryContents before = *listed;
  const ListedEntry* existing = before.find(name);
  if (existing && existing->directory)
    return fileFailed(EISDIR, where(request.target) + " is a directory");
  if (existing && !request.replace) return fileFailed(EEXIST, where(request.target) + " exists");
  const uint64_t size = fileSize(request.source);
  const std::string source = request.privateSource ? "the file" : request.source.string();
  if (size == 0)
    return fileFailed(EINVAL, source + " is empty, and the player keeps no empty files");
  // The old file's space is not counted as free. Replacing a 20000-byte file by one of the same
  // size on 16384-byte clusters needs another 32768 free bytes.
  if (footprint(size) > before.freeSpace)
    return fileFailed(ENOSPC, "no room for " + where(request.target) + ": it needs " +
                                  std::to_string(footprint(size)) + " bytes, " +
                                  std::to_string(before.freeSpace) + " are free" +
                                  (existing ? " (the old version stays until the new one is "
                                              "whole, so both must fit)"
                                            : ""));
  const std::string sendName = existing ? temporaryName(before, name) : name;
  if (sendName.empty())
    return fileFailed(EEXIST, "no free temporary name in " + where(dir) + " to replace " + name);
  const int mark = session_.console.errorMark();
  std::error_code ignored;
  const bool sent = control_.copyTo(memory_, fs::absolute(request.source, ignored).string(),
                                    dir.child(sendName).transferText());
  // Done before the outcome is looked at, since a transfer that broke off may also have left an
  // entry behind.
  directories_.changed(dir);
  if (!sent) {
    // Comes before removePartial for two reasons: the clean-up needs the reopened link, and its
    // own calls to the control could add errors that hide why the transfer failed.
    FileResult failure = failedStep(mark, "not sent: " + source + " to " + where(request.target) +
                                              (existing ? "; the file there is unchanged" : ""));
    removePartial(dir, before);
    return failure;
  }
  const ListedEntry* kept = newEntry(dir, before, sendName, size);
  if (!kept)
    return fileFailed(
        EIO, "the player does not list " + where(dir.child(sendName)) + " after it was sent");
  if (!existing) {
    if (stored) *stored = *kept;
    return fileDone();
  }
  // Copied because replaceWith changes the directory, which erases the listing that kept points
  // into.
  const ListedEntry sentEntry = *kept;
  FileResult replaced = replaceWith(request.target, sentEntry);
  if (replaced && stored) {
    const ListedEntry* final = directories_.find(request.target);
    if (final) *stored = *final;
  }
  return replaced;
}

// Expects the new file to be whole on the player under sent's name. The old file is deleted first,
// because its name must be free for the rename. If either step fails, the temporary file is left
// in place and the message names it, so the new data can still be reached.
FileResult PlayerFiles::replaceWith(const PlayerPath& target, const ListedEntry& sent) {
  const PlayerPath dir = target.parent();
  const PlayerPath temporary = dir.child(sent.name());
  int mark = session_.console.errorMark();
  if (!control_.deleteFile(memory_, target.text())) {
    directories_.changed(dir);
    return failedStep(mark, "the new version of " + where(target) + " is kept as " +
                                terminalSafe(temporary.text()) +
                                ", since the old one could not be removed");
  }
  directories_.changed(dir);
  // A new mark, so that a failed rename is not explained by something reported during the delete.
  mark = session_.console.errorMark();
  // The extension comes from the entry as the player lists it, which may differ from the one asked
  // for, as with voice recordings.
  const std::string finalName = withExtensionOf(target.leaf(), sent.name());
  if (!control_.rename(memory_, temporary.text(), finalName)) {
    directories_.changed(dir);
    return failedStep(mark, "the old " + where(target) +
                                " was removed, and the new version is "
                                "kept as " +
                                terminalSafe(temporary.text()) + " (plyr mv renames it)");
  }
  directories_.changed(dir);
  if (!directories_.find(target))
    return fileFailed(EIO, "the player does not list " + where(target) + " after the replace");
  return fileDone();
}

// Nothing on the player changes here, so the cache is left as it is. A missing file and a
// directory are told apart before the control is asked.
FileResult PlayerFiles::receive(const PlayerPath& source, const std::string& pcTarget) {
  const ListedEntry* entry = directories_.find(source);
  if (!entry) return fileFailed(ENOENT, "no file " + where(source));
  if (entry->directory) return fileFailed(EISDIR, where(source) + " is a directory");
  // The control looks the name up in its list of the file's directory.
  if (!directories_.listForControl(source.parent()))
    return fileFailed(EIO, "unable to list " + where(source.parent()));
  const int mark = session_.console.errorMark();
  if (control_.copyFrom(memory_, source.transferText(), pcTarget)) return fileDone();
  return failedStep(mark, "not received: " + where(source));
}

FileResult PlayerFiles::remove(const PlayerPath& path) {
  // find also gives null when the parent directory cannot be listed, so ENOENT covers that case
  // too.
  const ListedEntry* entry = directories_.find(path);
  if (!entry) return fileFailed(ENOENT, "no file " + where(path));
  if (entry->directory)
    return fileFailed(EISDIR, where(path) + " is a directory (rmdir removes it)");
  const int mark = session_.console.errorMark();
  const bool removed = control_.deleteFile(memory_, path.text());
  directories_.changed(path.parent());
  return removed ? fileDone() : failedStep(mark, "not removed: " + where(path));
}

FileResult PlayerFiles::rename(const PlayerPath& path, const std::string& newName) {
  const ListedEntry* entry = directories_.find(path);
  if (!entry) return fileFailed(ENOENT, "no file " + where(path));
  if (const std::string problem = nameProblem(newName); !problem.empty())
    return fileFailed(EINVAL, "cannot rename " + where(path) + " to " + newName + ": " + problem);
  // Read now, because listForControl may list the directory again and leave entry pointing at
  // replaced data.
  const bool directory = entry->directory;
  if (!directories_.listForControl(path.parent()))
    return fileFailed(EIO, "unable to list " + where(path.parent()));
  const int mark = session_.console.errorMark();
  // Cached listings are keyed by path, so renaming a directory would leave those of it and of
  // anything below under the old name. That is why a directory clears the whole cache and a file
  // only its parent's listing.
  const bool renamed = control_.rename(memory_, path.text(), newName);
  if (directory)
    directories_.forgetAll();
  else
    directories_.changed(path.parent());
  return renamed ? fileDone() : failedStep(mark, "not renamed: " + where(path));
}

FileResult PlayerFiles::makeDirectory(const PlayerPath& path) {
  if (const std::string problem = nameProblem(path.leaf()); !problem.empty())
    return fileFailed(EINVAL, "cannot make " + where(path) + ": " + problem);
  // Only missing goes on to create the directory. state also checks the ancestors, so a missing
  // parent passes here and is caught by listForControl below.
  switch (directories_.state(path)) {
    case DirectoryCache::State::present:
      return fileFailed(EEXIST, where(path) + " exists");
    case DirectoryCache::State::notDirectory:
      return fileFailed(EEXIST, where(path) + " is a file");
    case DirectoryCache::State::unreadable:
      return fileFailed(EIO, "unable to list " + where(path.parent()));
    case DirectoryCache::State::missing:
      break;
  }
  if (!directories_.listForControl(path.parent()))
    return fileFailed(EIO, "unable to list " + where(path.parent()));
  const int mark = session_.console.errorMark();
  const bool made = control_.makeDirectory(memory_, path.text());
  directories_.changed(path.parent());
  // Must be read before the link is reopened, so that only what the attempt itself reported is
  // considered. It separates a silent refusal, answered with EPERM, from one that has an error
  // code to pass on.
  const bool quiet = session_.console.lastErrorSince(mark).first == 0;
  // Making a directory connects afresh and closes the link at its end.
  session_.reopen();
  if (made) return fileDone();
  // The control says nothing when the player keeps no directories at all.
  if (quiet)
    return fileFailed(
        EPERM, "the " + control_.get(plyrlink::property::PlayerModel) + " keeps no directories");
  return failedStep(mark, "unable to make the directory " + where(path));
}

// Removes only an empty directory; nothing is deleted recursively. The root is refused first, as
// it has no parent listing to work from.
FileResult PlayerFiles::removeDirectory(const PlayerPath& path) {
  if (path.isRoot()) return fileFailed(EBUSY, "the root directory cannot be removed");
  switch (directories_.state(path)) {
    case DirectoryCache::State::missing:
      return fileFailed(ENOENT, "no directory " + where(path));
    case DirectoryCache::State::notDirectory:
      return fileFailed(ENOTDIR, where(path) + " is a file (rm removes it)");
    case DirectoryCache::State::unreadable:
      return fileFailed(EIO, "unable to list " + where(path.parent()));
    case DirectoryCache::State::present:
      break;
  }
  const DirectoryContents* contents = directories_.contents(path);
  if (!contents) return fileFailed(EIO, "unable to list " + where(path));
  // Listings are stored without "." and "..", so an empty sub-directory has no entries here.
  if (!contents->entries.empty())
    return fileFailed(ENOTEMPTY, "the directory " + where(path) + " is not empty (" +
                                     std::to_string(contents->entries.size()) +
                                     (contents->entries.size() == 1 ? " entry)" : " entries)"));
  // Reading the contents above may have made the control's own list that of path itself, so the
  // parent is listed again if needed before the removal.
  if (!directories_.listForControl(path.parent()))
    return fileFailed(EIO, "unable to list " + where(path.parent()));
  const int mark = session_.console.errorMark();
  const bool removed = control_.removeDirectory(memory_, path.text());
  directories_.forgetAll();
  // Removing a directory connects afresh and closes the link at its end.
  if (removed) {
    session_.reopen();
    return fileDone();
  }
  // The link is reopened on this way out too, inside failedStep.
  return failedStep(mark, "unable to remove the directory " + where(path));
}

// position is handed to the control as given, counting from 0. The parent's listing is dropped
// afterwards because it holds the entries in their old order.
FileResult PlayerFiles::reorder(const PlayerPath& path, int position) {
  const ListedEntry* entry = directories_.find(path);
  if (!entry) return fileFailed(ENOENT, "no file " + where(path));
  const int mark = session_.console.errorMark();
  const bool moved = control_.replace(memory_, path.text(), position);
  directories_.changed(path.parent());
  return moved ? fileDone() : failedStep(mark, "unable to move " + where(path));
}

}  // namespace plyr
