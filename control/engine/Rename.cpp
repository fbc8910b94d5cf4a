// Renaming a file: the naming rules are enforced before anything is sent (same extension, a
// name that is not empty and not yet used, room in the directory for the longer name), then the
// player gets the file's short name, a new short name and, on long-name models, the new long
// name in UTF-16.

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "FileNames.h"
#include "ListedFile.h"
#include "PlayerEngine.h"
#include "ShortName.h"
#include "TrimBlanks.h"
#include "link/ErrorCodes.h"
#include "link/Frame.h"
#include "platform/CodePage.h"

namespace plyrlink {

namespace {
constexpr uint8_t kRefused = '?';
constexpr uint8_t kNameExists = '*';
constexpr size_t kQx360vReplyLength = 6;
constexpr size_t kQx360vMarkAt = 4;
constexpr size_t kNameExistsAt = 7;
constexpr size_t kLargestLen = 0xFFFF;
constexpr size_t kLargestShortLength = 0xFF;  // the short layout gives O one length byte

// Directory sizes in bytes of entries (32 each; 13 name characters per long-name entry).
constexpr int64_t kLongNameRootBytes = 7968;
// 8160 bytes are 255 entries of 32 bytes and 16352 bytes are 511, each one entry short of 8 KB and
// 16 KB.
constexpr int64_t kChangeDirRootBytes = 8160;
constexpr int64_t kChangeDirSubBytes = 16352;
constexpr uint32_t kSmallCardBytes = 8388608;

// separators is a set, so "\\:" cuts at whichever of the two comes last. Text without one comes
// back whole.
std::string afterLast(const std::string& text, const char* separators) {
  const size_t at = text.find_last_of(separators);
  return at == std::string::npos ? text : text.substr(at + 1);
}

// The text from the last '.', blanks trimmed; empty without '.'.
std::string extensionOf(const std::string& name) {
  // The dot stays in the result, so a name ending in a bare dot gives a one-character extension.
  // That is why nameTheFile() tests eo.size() > 1.
  const size_t dot = name.rfind('.');
  std::string extension = dot == std::string::npos ? std::string() : name.substr(dot);
  TrimBlanks(extension);
  return extension;
}

std::string upper(std::string text) {
  UpperCaseSingleBytes(text);
  return text;
}

std::string trimmed(std::string text) {
  TrimBlanks(text);
  return text;
}

// Free name characters of a directory of size bytes whose listing took used bytes.
int64_t freeCharacters(int64_t size, int64_t used, int64_t reserved) {
  // With 7968 bytes of which 7904 are used, 64 bytes are left: two entries, so 26 characters less
  // the reserved ones. A listing that already fills the size gives 0.
  if (size <= used) return 0;
  return 13 * ((size - used) / 32) - reserved;
}

// A short name that ends in '.' and a three-character extension, blanks filling it out.
void padExtension(std::string& name, bool fillBlanks) {
  // The dot is looked for after the last backslash, so one in a folder name is not taken for the
  // extension's.
  const size_t slash = name.rfind('\\');
  const size_t leaf = slash == std::string::npos ? 0 : slash + 1;
  size_t dot = name.find('.', leaf);
  if (dot == std::string::npos) {
    dot = name.size();
    name += '.';
  }
  // "SONG.M" gains two blanks; an extension of three or more characters is left as it is. Without
  // fillBlanks only a missing dot is added.
  if (fillBlanks && name.size() - dot - 1 < 3) name.append(3 - (name.size() - dot - 1), ' ');
}

// One rename, from the naming rules to the listing after it.
class FileRename {
 public:
  FileRename(PlayerEngine& engine, int memory, const std::string& oldPath,
             const std::string& newName)
      : e_(engine),
        list_(engine.fileList(memory)),
        memory_(memory),
        oldPath_(oldPath),
        newName_(newName) {}

  // Each step relies on the ones before it and the first false ends the rename with 0. The listing
  // comes first because the name checks, the room check and the short name all read it.
  int run() {
    if (!listDirectory() || !nameIsFree() || !findFile() || !nameTheFile() || !roomForName())
      return 0;
    // Needs longName_ from nameTheFile(), and may still pad sentOld_, so it has to run before
    // buildFrame() copies both names.
    makeShortName();
    if (!buildFrame() || !checkBeforeSending() || !send() || !receiveReply() || !fetchStatus())
      return 0;
    return finish();
  }

 private:
  // Returned by reference because fetchStatus() changes the stored length for a while and puts it
  // back.
  uint32_t& listingLength() { return e_.listing(memory_).rootLength; }
  // The stored count is held between 0 and the number of entries, so a negative or too large count
  // cannot lead a loop outside the vector.
  int32_t listed() const {
    return std::clamp<int32_t>(list_.count, 0, static_cast<int32_t>(list_.entries.size()));
  }
  bool refuse(int code, int message) {
    e_.ReportError(code, message);
    return false;
  }

  bool listDirectory() {
    const size_t slash = oldPath_.rfind('\\');
    directory_ = slash == std::string::npos ? std::string() : oldPath_.substr(0, slash);
    int result;
    {
      // The guard object lives for this block only and is gone before the pause and the later
      // fetchStatus().
      PlayerEngine::StatusRequestSkipped noStatus(e_);
      result = e_.model.changesDirectory ? e_.base_ListSubDir(memory_, oldPath_)
                                         : e_.base_ListDir(memory_, directory_);
    }
    if (!result) return refuse(err::kPlayerReply, msg::kStatusReply);
    if (e_.model.pausesBetweenSteps) e_.clock().sleepMs(3000);
    return true;
  }

  bool nameIsFree() {
    if (!e_.model.keepsLongNames) return true;
    const std::string leaf = afterLast(newName_, "\\");
    // The file being renamed is in the listing too, so a new name equal to its own is refused as
    // well.
    for (int32_t i = 0; i < listed(); ++i) {
      if (e_.CompareNames(list_.entries[static_cast<size_t>(i)].longName, leaf) == 0)
        return refuse(err::kFileExists, msg::kSameFileExists);
    }
    return true;
  }

  bool findFile() {
    ListedFile file;
    if (!findListedFile(e_, memory_, oldPath_, file)) return false;
    sentOld_ = file.sentName;
    return true;
  }

  // The new long name N and its UTF-16 form W.
  bool nameTheFile() {
    const std::string eo = extensionOf(sentOld_);
    const std::string en = extensionOf(newName_);
    const std::string ep = extensionOf(oldPath_);
    // Case does not count, and a missing extension is allowed. With an old path ending in
    // "SONG.MP3", "Tune.mp3" and "Tune" pass while "Tune.wav" is refused, and so is "Dr. Who",
    // whose last dot starts an extension.
    if (upper(en) != upper(ep) && !en.empty()) return refuse(err::kBadName, msg::kExtensionChange);
    const size_t dot = newName_.rfind('.');
    std::string base = dot == std::string::npos ? newName_ : newName_.substr(0, dot);
    // On these models only the dot before the extension may remain: "a.b.mp3" becomes "a_b.mp3".
    if (!e_.model.keepsLongNames) std::replace(base.begin(), base.end(), '.', '_');
    TrimBlanks(base);
    // A name such as ".mp3" has an extension but nothing before it, and ends here.
    if (base.empty()) return refuse(err::kBadName, msg::kAbnormalName);

    // An extension typed by the user keeps its own case. If it was left out, the old path's is
    // added, so "Tune" for "SONG.MP3" becomes "Tune.MP3". If the old file has none, the new name
    // gets none.
    if (upper(en) == upper(eo))
      longName_ = base + en;
    else if (eo.size() > 1)
      longName_ = base + ep;
    else
      longName_ = base;
    wide_ = toUtf16(afterLast(longName_, "\\"), playerCodePage());

    // Unlike nameIsFree(), this runs on every model and compares exactly, blanks at the ends
    // aside.
    const std::string wanted = trimmed(newName_);
    for (int32_t i = 0; i < listed(); ++i) {
      if (trimmed(list_.entries[static_cast<size_t>(i)].longName) == wanted)
        return refuse(err::kDuplicateName, msg::kDuplicateName);
    }
    return true;
  }

  // Only the growth of the name has to fit. Going from 12 to 30 characters needs 18: two free
  // entries give 26 and suffice, one gives 13 and does not, if no characters are reserved.
  bool roomForName() {
    const bool topLevel = IsTopLevelPath(oldPath_);
    int64_t size = 0;
    if (e_.model.changesDirectory) {
      if (topLevel)
        size = kChangeDirRootBytes;
      else if (memory_ == kInternalMemory || list_.totalSpace > kSmallCardBytes)
        size = kChangeDirSubBytes;
      else
        size = kChangeDirRootBytes;
    } else if (e_.model.keepsLongNames && topLevel) {
      size = kLongNameRootBytes;
    } else {
      // Neither a model without long names nor a subfolder on a model that does not change
      // directories has a limit to check here.
      return true;
    }
    // Both names are measured in UTF-16 units, so a character that takes two bytes in the code
    // page does not count double.
    const int64_t oldLength =
        static_cast<int64_t>(toUtf16(afterLast(oldPath_, "\\"), playerCodePage()).size());
    const int64_t need = static_cast<int64_t>(wide_.size()) - oldLength;
    if (need > freeCharacters(size, listingLength(), e_.traits().rootReservedChars))
      return refuse(err::kRootDirFull, msg::kRootDirFull);
    return true;
  }

  void makeShortName() {
    const auto taken = [this](const std::string& name) {
      for (int32_t i = 0; i < listed(); ++i) {
        if (e_.CompareNames(list_.entries[static_cast<size_t>(i)].shortName, name) == 0)
          return true;
      }
      return false;
    };
    // Long names are treated as clear while the name is made, except on KLB models.
    const bool asGiven = e_.traits().namesAsGiven;
    const bool keepLongName = asGiven && e_.model.keepsLongNames;
    const auto shortNameOf = [&](const std::string& name) {
      std::string leaf = afterLast(name, "\\:");
      if (!keepLongName) return MakeShortName(leaf, taken);
      TrimBlanks(leaf);
      return leaf;
    };
    // Models that list by path and take names as given get the whole of longName_, folders
    // included. The others get a name made from its last part.
    if (e_.model.listsByPath) {
      newShort_ = asGiven ? longName_ : shortNameOf(longName_);
    } else {
      newShort_ = shortNameOf(longName_);
      if (e_.traits().padsNewShortExtension) padExtension(newShort_, true);
    }
    // The old name gets blanks only on models that do not list by path; the others get at most the
    // missing dot.
    if (e_.traits().padsOldNameExtension) padExtension(sentOld_, !e_.model.listsByPath);
  }

  bool buildFrame() {
    Frame frame{memoryByte(memory_), 'N'};
    const size_t lw = 2 * wide_.size();
    if (e_.model.keepsLongNames) {
      // The sum is checked before the casts, so none of the three lengths can lose its upper bits.
      if (sentOld_.size() + newShort_.size() + lw + 10 > kLargestLen)
        return refuse(err::kRenameFailure, msg::kRenameFailure);
      frame.addBe16(static_cast<uint16_t>(sentOld_.size())).add(sentOld_);
      frame.addBe16(static_cast<uint16_t>(newShort_.size())).add(newShort_);
      frame.addBe16(static_cast<uint16_t>(lw));
      // The long name goes low byte first, although the lengths before it are big-endian: 'A' is
      // sent as 41 00.
      for (char16_t c : wide_) frame.add({static_cast<uint8_t>(c), static_cast<uint8_t>(c >> 8)});
    } else {
      if (sentOld_.size() > kLargestShortLength)
        return refuse(err::kRenameFailure, msg::kRenameFailure);
      // The new name has no length of its own here and takes up the rest of the frame.
      frame.add(static_cast<uint8_t>(sentOld_.size())).add(sentOld_).add(newShort_);
    }
    request_ = frame.bytes();
    e_.ApplyTimeout(e_.ConnectTimeout);
    return e_.LinkKind == kLinkUsb || e_.CheckLink(memory_, request_[2]);
  }

  bool checkBeforeSending() {
    if (memory_ == kCardMemory && e_.WriteProtected)
      return refuse(err::kWriteProtected, msg::kWriteProtected);
    if (e_.model.changesDirectory && !e_.base_ChangeDir(memory_, oldPath_))
      return refuse(err::kChangeDir, msg::kChangeDirFailure);
    return true;
  }

  bool send() {
    e_.ReportProgress(msg::kRenaming);
    e_.ApplyTimeout(e_.FileInfoTimeout);
    TransferState& t = e_.transferState();
    // A stop ends the step without an error report.
    if (e_.StopRequested) return false;
    t.usbLargePackets = e_.traits().link.usbLargePackets;
    const int sent = e_.SendBytes(request_.data(), request_.size());
    // Cleared before the result is looked at, so a failed send does not leave the setting behind.
    t.usbLargePackets = false;
    if (!sent) return refuse(err::kRenameFailure, msg::kRenameFailure);
    if (e_.model.pausesBetweenSteps) e_.clock().sleepMs(64);
    if (e_.traits().slowDirectory)
      e_.clock().sleepMs(memory_ == kCardMemory ? e_.listing(kCardMemory).rootLength / 2 + 2000
                                                : 2000);
    return true;
  }

  bool receiveReply() {
    if (e_.traits().markedRenameReply) {
      uint8_t reply[kQx360vReplyLength] = {};
      if (!e_.ReceiveBytes(reply, sizeof reply)) return refuse(err::kRenameAck, msg::kRenameAck);
      if (reply[kQx360vMarkAt] == kRefused) return refuse(err::kRenameFailure, msg::kRenameFailure);
      if (reply[kQx360vMarkAt] == kNameExists)
        return refuse(err::kSameFileOnTarget, msg::kSameFileOnTarget);
      return true;
    }
    std::vector<uint8_t> reply(request_.size());
    if (!e_.ReceiveBytes(reply.data(), reply.size()))
      return refuse(err::kRenameAck, msg::kRenameAck);
    // Equality is tested first because the request itself may hold the value of '*' at that place,
    // and an unchanged echo then still means success.
    if (reply == request_) return true;
    if (reply[kNameExistsAt] == kNameExists)
      return refuse(err::kSameFileOnTarget, msg::kSameFileOnTarget);
    return refuse(err::kRenameFailure, msg::kRenameFailure);
  }

  bool fetchStatus() {
    uint32_t& length = listingLength();
    const uint32_t before = length;
    // The doubled length is meant for the status request alone. Without AutoRefresh the old value
    // is put back even when the request fails; with it, finish() lists the directory again.
    if (e_.traits().slowDirectory && e_.LinkKind == kLinkUsb) length *= 2;
    e_.ApplyTimeout(e_.RenameTimeout);
    const int fetched = e_.FetchStatus(memory_);
    if (!e_.AutoRefresh) length = before;
    return fetched != 0;
  }

  int finish() {
    if (e_.model.pausesBetweenSteps) e_.clock().sleepMs(4000);
    e_.ReportProgress(msg::kReady);
    if (!e_.AutoRefresh) return 1;
    // By now the player has accepted the rename, so a failure from here on concerns only the
    // listing.
    if (!e_.model.changesDirectory) return e_.RefreshRootDir(memory_);
    if (e_.base_ListSubDir(memory_, oldPath_)) return 1;
    return refuse(err::kChangeDir, msg::kChangeDirFailure);
  }

  PlayerEngine& e_;
  FileList& list_;
  const int memory_;
  const std::string& oldPath_;
  const std::string& newName_;
  std::string directory_;
  std::string sentOld_;   // O
  std::string longName_;  // N
  std::u16string wide_;   // W
  std::string newShort_;  // S
  std::vector<uint8_t> request_;
};
}  // namespace

int PlayerEngine::base_RenameFile(int memory, const std::string& oldPath,
                                  const std::string& newName) {
  FileRename rename(*this, memory, oldPath, newName);
  return rename.run();
}

}  // namespace plyrlink
