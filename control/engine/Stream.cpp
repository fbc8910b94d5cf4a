// A file written from memory: the announcement of an upload with the caller's name, size and time
// stamp, after which each write stages its bytes and sends the blocks that fill, and the close
// sends the rest.

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "FileNames.h"
#include "PlayerEngine.h"
#include "ShortName.h"
#include "TitleImage.h"
#include "UploadSteps.h"
#include "link/ByteOrder.h"
#include "link/ErrorCodes.h"

namespace plyrlink {

namespace {
constexpr size_t kReplyLength = 11;
constexpr size_t kStatusAt = 4;
constexpr size_t kStoredSizeAt = 5;
constexpr size_t kExponentAt = 9;

// The FAT words of the caller's time stamp; a year below 1980 counts from 1980.
uint16_t fatDate(int16_t year, uint16_t month, uint16_t day) {
  const int y = year >= 1980 ? year - 1980 : year;
  // Seven bits of year, four of month and five of day: 15 March 2024 gives 44, 3 and 15, packed as
  // 0x586F.
  return static_cast<uint16_t>((y & 0x7F) << 9 | (month & 0x0F) << 5 | (day & 0x1F));
}
uint16_t fatTime(uint16_t hour, uint16_t minute, uint16_t second) {
  // Seconds are kept in steps of two, so 13:45:30 and 13:45:31 both give 0x6DAF.
  return static_cast<uint16_t>((hour & 0x1F) << 11 | (minute & 0x3F) << 5 | (second / 2 & 0x1F));
}

// One attempt to open a stream: it checks the name against a new listing, announces the file,
// sends the title image if there is one and leaves the engine ready for writes. It keeps
// references to the caller's name and storedSize, so both must outlive it.
class StreamOpening {
 public:
  StreamOpening(PlayerEngine& e, int memory, const std::string& name, int32_t size,
                FatDateTime stamp, uint32_t& storedSize)
      : e_(e),
        memory_(memory),
        name_(name),
        size_(size),
        stamp_(stamp),
        stored_(storedSize),
        list_(e.fileList(memory)),
        image_(e.controlSite(), kStreamImageMessages) {}

  int run() {
    // Set back to 1 only after everything has succeeded, so a failed attempt leaves no stream
    // open. The fill counters drop whatever an earlier stream left staged.
    e_.StreamOpen = 0;
    stored_ = 0;
    e_.staging.blockFill = e_.staging.eccSectorFill = 0;
    // Refusals up to here leave the link open.
    if (!nameListable() || !listAgain() || nameTaken()) return 0;
    makeShortName();
    // The announced size covers the stream and its image, so the sum must be complete before
    // buildFrame() copies it. The short name is made earlier because the image is drawn with it.
    bytesTotal_ = static_cast<uint32_t>(size_);
    imageBytes_ = drawTitleImage(e_, image_, memory_, shortName_, name_);
    bytesTotal_ += imageBytes_;
    // The order matters: buildFrame() sets the long name's length that roomAndDirectory() needs,
    // and announce() fetches the exponent that setUpSendBlocks() takes. From here on a failure
    // also disconnects.
    if (!buildFrame() || !roomAndDirectory() || e_.StopRequested || !announce() ||
        !setUpSendBlocks(e_, exponent_, kStagedBlocks))
      return failed();
    enterDataPhase(e_, bytesTotal_);
    if (imageBytes_ && !e_.SendFileData(memory_, image_.image(), imageBytes_)) return failed();
    // Taken after the image has gone out, so the time spent sending it is not counted from this
    // tick.
    e_.process().sendStartTick = e_.clock().nowMs();
    image_.release();
    e_.StreamOpen = 1;
    return 1;
  }

 private:
  std::string fileName() const { return afterLast(name_, "\\"); }

  bool listAgain() {
    if (size_ < 0) {
      // No player holds a file of 2 GiB or more; a negative size cannot be announced.
      e_.ReportError(err::kInsufficientSpace, msg::kInsufficientSpace);
      return false;
    }
    return e_.model.changesDirectory ? e_.base_ListSubDir(memory_, name_) != 0
                                     : e_.base_ListRootDir(memory_) != 0;
  }

  // The 8.3 name's first byte does not depend on what the listing holds, so a name the player
  // could never list again is refused before the listing is asked for.
  bool nameListable() {
    // With a callback that finds nothing listed, MakeShortName() stops at its first candidate, so
    // a long base gets the number 1 here.
    const std::string announced =
        e_.traits().namesAsGiven
            ? name_
            : MakeShortName(afterLast(name_, "\\:"), [](const std::string&) { return false; });
    if (listableShortName(announced)) return true;
    e_.ReportError(err::kBadName, msg::kAbnormalName);
    return false;
  }

  bool listed(const std::string& name, bool longName) const {
    // The count is held within the entries present, so a negative or too large one cannot index
    // outside the vector.
    const int32_t count = std::clamp<int32_t>(list_.count, 0, int32_t(list_.entries.size()));
    for (int32_t i = 0; i < count; ++i) {
      const FileEntry& entry = list_.entries[static_cast<size_t>(i)];
      if (e_.CompareNames(longName ? entry.longName : entry.shortName, name) == 0) return true;
    }
    return false;
  }

  bool nameTaken() {
    // Only an equal long name is refused here. A clash of short names is left to makeShortName(),
    // which moves on to another number unless the player takes names as given.
    if (!listed(fileName(), true)) return false;
    e_.ReportError(err::kFileExists, msg::kSameFileExists);
    return true;
  }

  // Has to follow listAgain(), because the number is chosen against the names in that listing.
  void makeShortName() {
    shortName_ = e_.traits().namesAsGiven
                     ? name_
                     : MakeShortName(afterLast(name_, "\\:"),
                                     [this](const std::string& n) { return listed(n, false); });
  }

  bool buildFrame() {
    FileAnnouncement announcement;
    announcement.memory = memory_;
    announcement.longForm = e_.model.keepsLongNames;
    announcement.formByte = announcement.longForm ? 0x20 : 0x00;
    announcement.stamp = {stamp_.date, stamp_.time};
    announcement.size = bytesTotal_;
    announcement.shortName = shortName_;
    announcement.target = name_;
    frame_ = buildFileAnnouncement(e_, announcement, longNameBytes_);
    return !frame_.empty();
  }

  bool roomAndDirectory() {
    // The long name takes two bytes for each character.
    const int32_t longNameChars = int32_t(longNameBytes_ / 2);
    const int32_t need = e_.model.keepsLongNames ? longNameChars : 13;
    if (!rootDirectoryHasRoom(e_, memory_, shortName_, name_, need, longNameChars)) return false;
    if (e_.model.changesDirectory && !e_.base_ChangeDir(memory_, name_)) {
      e_.ReportError(err::kChangeDir, msg::kChangeDirFailure);
      return false;
    }
    return true;
  }

  bool announce() {
    if (!e_.SendBytes(frame_.data(), frame_.size())) {
      e_.ReportError(err::kFileInfoSend, msg::kFileInfoSend);
      return false;
    }
    if (e_.traits().replyPauseMs) e_.clock().sleepMs(e_.traits().replyPauseMs);
    uint8_t reply[kReplyLength] = {};
    if (!e_.ReceiveBytes(reply, sizeof reply)) {
      e_.ReportError(err::kFileInfo, msg::kNoFileInfo);
      return false;
    }
    // Stored before the status is judged, so the caller gets the player's figure even when the
    // file is refused.
    stored_ = getBe32(reply + kStoredSizeAt);
    switch (reply[kStatusAt]) {
      case 0:
        exponent_ = reply[kExponentAt];
        return true;
      case 1:
        e_.ReportErrorText(err::kFileExists, kSizeDiffersText);
        return false;
      case 2:
        e_.ReportError(err::kInsufficientSpace, msg::kInsufficientSpace);
        return false;
      case 3:
        e_.ReportError(err::kFileExists, msg::kSameFileExists);
        return false;
      case 4:
        e_.ReportError(err::kFileMissing, msg::kFileMissing);
        return false;
      default:
        return false;  // the player says no more
    }
  }

  // The shared way out once the link can no longer be kept: it drops the connection and gives the
  // 0 that run() returns. Releasing the image does nothing when no library is loaded.
  int failed() {
    image_.release();
    e_.base_Disconnect();
    return 0;
  }

  PlayerEngine& e_;
  const int memory_;
  const std::string& name_;
  const int32_t size_;
  const FatDateTime stamp_;
  uint32_t& stored_;
  FileList& list_;
  TitleImage image_;
  std::string shortName_;
  uint32_t bytesTotal_ = 0;
  uint32_t imageBytes_ = 0;
  size_t longNameBytes_ = 0;
  std::vector<uint8_t> frame_;
  uint8_t exponent_ = 0;
};
}  // namespace

// The second parameter is ignored. storedSize is zeroed at the start and stays 0 unless the
// player's reply to the announcement is received.
int PlayerEngine::base_OpenStream(int memory, const std::string&, const std::string& name,
                                  int32_t size, int16_t year, uint16_t month, uint16_t day,
                                  uint16_t hour, uint16_t minute, uint16_t second,
                                  uint32_t& storedSize) {
  const FatDateTime stamp{fatDate(year, month, day), fatTime(hour, minute, second)};
  StreamOpening opening(*this, memory, name, size, stamp, storedSize);
  return opening.run();
}

}  // namespace plyrlink
