// Changing what a memory holds: deleting a file, moving it to another position of its directory
// (replace), making and removing a directory, and renaming a file. Each reply repeats the request
// when the player did what it asked, and carries a mark in one byte when it did not; the status
// is fetched afterwards as after any command.

#include <algorithm>
#include <string>
#include <vector>

#include "Commands.h"
#include "FatVolume.h"
#include "PlayerCodePage.h"

namespace plyrsim {

namespace {

constexpr uint8_t kMissing = '?';  // no such file, or refused
constexpr uint8_t kExists = '*';   // the name or directory is already there
// Delete: the file is there but cannot be erased (a write-protected card).
constexpr uint8_t kNotErased = '!';

// Where each reply carries its mark.
constexpr size_t kMarkAt = 4;
constexpr size_t kMakeDirMarkAt = 6;
constexpr size_t kRenameExistsAt = 7;
constexpr size_t kFormatMarkAt = 5;

// Offsets in the command bytes of a make-directory request.
constexpr size_t kMakeDirDate = 2;
constexpr size_t kMakeDirTime = 4;
constexpr size_t kMakeDirPathLength = 6;
constexpr size_t kMakeDirPath = 8;

// The request itself, with mark at offset when mark is not 0.
std::vector<uint8_t> echo(const Request& request, size_t offset = 0, uint8_t mark = 0) {
  std::vector<uint8_t> reply(request.frame.begin(), request.frame.end());
  if (mark != 0 && offset < reply.size()) reply[offset] = mark;
  return reply;
}

// The memory's volume when it may be changed now: a card in place, readable and not
// write-protected.
FatVolume* writableVolume(Session& session, Memory which) {
  if (which == Memory::Card && session.state.cardWriteProtected) return nullptr;
  return usableVolume(session, which);
}

bool hasDirectories(const ModelProfile& profile) {
  return profile.pathListing || profile.changeDir;
}

// A name as some hosts pad it: "NEW.   " or "NEW." stands for "NEW".
std::string unpadded(std::string name) {
  name.erase(name.find_last_not_of(' ') + 1);
  if (!name.empty() && name.back() == '.') name.pop_back();
  return name;
}

std::u16string utf16le(std::span<const uint8_t> bytes) {
  std::u16string text;
  for (size_t at = 0; at + 1 < bytes.size(); at += 2)
    text.push_back(static_cast<char16_t>(bytes[at] | bytes[at + 1] << 8));
  return text;
}

// The memory's current directory is "\" again when it was removed.
void leaveRemovedDirectory(Session& session, Memory which, FatVolume& volume) {
  std::string& current = session.currentDirectory(which);
  if (!volume.directoryExists(current)) current.assign(1, '\\');
}

// What a rename request names.
struct RenameRequest {
  std::string oldName;     // O: a short name, on some models after a directory path
  std::string newShort;    // S: an 8.3 name, or on path-listing models the whole new name
  std::u16string newLong;  // W, empty on models without long names
};

// The two layouts: lengths of two bytes and a long name, or one length byte and the rest S.
bool parseRename(std::span<const uint8_t> body, bool longNames, RenameRequest& out) {
  const auto text = [&](size_t at, size_t n) {
    return std::string(body.begin() + static_cast<std::ptrdiff_t>(at),
                       body.begin() + static_cast<std::ptrdiff_t>(at + n));
  };
  if (!longNames) {
    if (body.size() < 3 || body.size() < size_t{3} + body[2]) return false;
    out.oldName = text(3, body[2]);
    out.newShort = text(size_t{3} + body[2], body.size() - 3 - body[2]);
    return true;
  }
  size_t at = 2;
  std::string* fields[] = {&out.oldName, &out.newShort};
  for (std::string* field : fields) {
    if (body.size() < at + 2) return false;
    const size_t n = readBe16(body, at);
    if (body.size() < at + 2 + n) return false;
    *field = text(at + 2, n);
    at += 2 + n;
  }
  if (body.size() < at + 2) return false;
  const size_t w = readBe16(body, at);
  if (body.size() != at + 2 + w || w % 2 != 0) return false;
  out.newLong = utf16le(body.subspan(at + 2));
  return true;
}

// Gives the file its new names; the player makes the short name itself when the host sent none
// that fits 8.3.
FatStatus renameFile(FatVolume& volume, const PlacedName& file, const RenameRequest& names) {
  std::string shortName = unpadded(names.newShort);
  const size_t slash = shortName.rfind('\\');
  if (slash != std::string::npos) shortName.erase(0, slash + 1);
  FatStatus status = volume.rename(file.directory, file.name, shortName, names.newLong);
  if (status != FatStatus::InvalidName || shortName.empty()) return status;
  const std::u16string longName = names.newLong.empty() ? utf8ToUtf16(shortName) : names.newLong;
  std::string made;
  status = volume.makeShortName(file.directory, longName, made);
  if (status != FatStatus::Ok) return status;
  return volume.rename(file.directory, file.name, made, longName);
}

}  // namespace

// m 'E' name: the request repeated once the file is erased; '?' in byte 4 when there is no such
// file, '!' when it may not be erased.
void deleteFile(const Request& request, Session& session) {
  const auto body = request.body;
  const Memory memory = *memoryOf(body[0]);
  const std::string name(body.begin() + 2, body.end());
  FatVolume* volume = usableVolume(session, memory);
  FatEntryInfo info;
  const PlacedName placed = placeName(session, memory, name);
  if (volume == nullptr || name.empty() ||
      volume->find(placed.directory, placed.name, info) != FatStatus::Ok || info.isDirectory() ||
      info.isVolumeLabel()) {
    session.reply(echo(request, kMarkAt, kMissing));
    return;
  }
  const bool erased = writableVolume(session, memory) != nullptr &&
                      volume->deleteFile(placed.directory, placed.name) == FatStatus::Ok;
  session.reply(erased ? echo(request) : echo(request, kMarkAt, kNotErased));
}

// m 'P' name p: the file moved to place p of its directory, counting every entry the listing
// shows (label, "." and ".." too); a place past the end puts it last.
void replaceFile(const Request& request, Session& session) {
  const auto body = request.body;
  const Memory memory = *memoryOf(body[0]);
  FatVolume* volume = writableVolume(session, memory);
  bool moved = false;
  if (volume != nullptr && body.size() > 3) {
    const std::string name(body.begin() + 2, body.end() - 1);
    const PlacedName placed = placeName(session, memory, name);
    moved = volume->moveEntry(placed.directory, placed.name, body.back()) == FatStatus::Ok;
  }
  session.reply(moved ? echo(request) : echo(request, kMarkAt, kMissing));
}

// m 0xE0 date time n path w name: a directory named by the UTF-16 name in the directory that
// holds the path's last element. '*' in byte 6 when it exists, '?' when it cannot be made.
void makeDirectory(const Request& request, Session& session) {
  const auto body = request.body;
  const Memory memory = *memoryOf(body[0]);
  FatVolume* volume = writableVolume(session, memory);
  const size_t n = body.size() >= kMakeDirPath ? readBe16(body, kMakeDirPathLength) : 0;
  const size_t nameAt = kMakeDirPath + n + 2;
  const bool wellFormed =
      body.size() >= nameAt && body.size() == nameAt + readBe16(body, nameAt - 2);
  if (!hasDirectories(session.profile) || volume == nullptr || !wellFormed) {
    session.reply(echo(request, kMakeDirMarkAt, kMissing));
    return;
  }
  const std::string path(body.begin() + kMakeDirPath,
                         body.begin() + static_cast<std::ptrdiff_t>(kMakeDirPath + n));
  const std::u16string name = utf16le(body.subspan(nameAt));
  const PlacedName placed = placeName(session, memory, path);
  FatEntryInfo info;
  if (!name.empty() &&
      volume->find(placed.directory, std::u16string_view(name), info) == FatStatus::Ok) {
    session.reply(echo(request, kMakeDirMarkAt, kExists));
    return;
  }
  const FatStatus status = volume->makeDirectory(
      placed.directory, name, readBe16(body, kMakeDirDate), readBe16(body, kMakeDirTime));
  if (status == FatStatus::Ok)
    session.reply(echo(request));
  else
    session.reply(
        echo(request, kMakeDirMarkAt, status == FatStatus::NameExists ? kExists : kMissing));
}

// m 0xE1 path: the empty directory at path removed; '?' in byte 4 when it cannot be.
void removeDirectory(const Request& request, Session& session) {
  const auto body = request.body;
  const Memory memory = *memoryOf(body[0]);
  FatVolume* volume = writableVolume(session, memory);
  const std::string path(body.begin() + 2, body.end());
  std::optional<std::string> directory;
  if (hasDirectories(session.profile) && volume != nullptr)
    directory = resolveHostPath(*volume, path, PlayerCodePage(session.profile.codePage));
  const bool removed = directory && volume->removeDirectory(*directory) == FatStatus::Ok;
  if (removed) leaveRemovedDirectory(session, memory, *volume);
  session.reply(removed ? echo(request) : echo(request, kMarkAt, kMissing));
}

// m 'N' O S [W]: the file O given the short name S (and the long name W). QX-360V players answer
// with a six-byte status ('?' refused, '*' the name exists); the others repeat the request, with
// '*' in byte 7 when the name exists and '?' in byte 4 when they refuse.
void renameFile(const Request& request, Session& session) {
  const auto body = request.body;
  const Memory memory = *memoryOf(body[0]);
  FatVolume* volume = writableVolume(session, memory);
  RenameRequest names;
  FatStatus status = FatStatus::InvalidArgument;
  if (volume != nullptr && parseRename(body, session.profile.longNames, names)) {
    PlacedName placed = placeName(session, memory, unpadded(names.oldName));
    status = renameFile(*volume, placed, names);
  }
  const bool exists = status == FatStatus::NameExists;
  if (session.profile.model.starts_with("QX-360V")) {
    session.reply(statusReply(status == FatStatus::Ok ? uint8_t{0} : exists ? kExists : kMissing));
    return;
  }
  if (status == FatStatus::Ok)
    session.reply(echo(request));
  else
    session.reply(exists ? echo(request, kRenameExistsAt, kExists)
                         : echo(request, kMarkAt, kMissing));
}

// m 'F': the memory formatted afresh (size kept, no label, every raw page erased, so block 0
// of a card lacks its card information page and a QX-L player its voice tables until the host
// writes them); '?' in byte 5 when there is no card or it is write-protected.
void formatMemory(const Request& request, Session& session) {
  const Memory memory = *memoryOf(request.body[0]);
  const bool card = memory == Memory::Card;
  FatVolume* volume = card && (!session.state.cardPresent || session.state.cardWriteProtected)
                          ? nullptr
                          : session.volume(memory);
  if (request.body.size() != 2 || volume == nullptr || volume->format() != FatStatus::Ok) {
    session.reply(echo(request, kFormatMarkAt, kMissing));
    return;
  }
  session.state.pages.erase(memory);
  if (card) {
    session.state.cardUnusable = false;
  } else {
    session.state.encodingTable.clear();
    session.state.decodingTable.clear();
  }
  session.currentDirectory(memory).assign(1, '\\');
  session.reply(echo(request));
}

}  // namespace plyrsim
