// Sending a PC file to the player: local checks against the stored listing, the file
// announcement with its 8.3 name, date, size and (on newer players) long name, the player's
// answer with the block size, then the data phase.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <new>
#include <string>
#include <vector>

#include "FatTime.h"
#include "FileNames.h"
#include "MessageFormat.h"
#include "PlayerEngine.h"
#include "ShortName.h"
#include "TitleImage.h"
#include "UploadSteps.h"
#include "link/ByteOrder.h"
#include "link/ErrorCodes.h"
#include "link/Frame.h"

namespace plyrlink {

namespace {
constexpr size_t kVoiceHeaderBytes = 48;
constexpr uint16_t kVoiceFormatTag = 0x0350;
// In a RIFF file whose format chunk comes first, the tag follows 12 bytes of file header and 8 of
// chunk header.
constexpr size_t kVoiceFormatOffset = 20;
constexpr uint32_t kReadSlack = 512;
constexpr uint32_t kSmallCardBytes = 0x800000;
constexpr int32_t kLargestFile = INT32_MAX;  // the bytes sent are counted in 32 signed bits
constexpr uint8_t kFileExistsMark = '?';
constexpr uint8_t kStationCheck[] = {':', 'D', '.'};

// The PC file being sent: read only, closed with the upload.
class SourceFile {
 public:
  ~SourceFile() { close(); }
  bool open(const std::string& path) {
    fd_ = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd_ < 0) return false;
    struct stat info {};
    // The open descriptor is asked, not the path, so size and time belong to the very file that
    // will be read. Directories and devices are turned away.
    if (::fstat(fd_, &info) != 0 || !S_ISREG(info.st_mode)) {
      close();
      return false;
    }
    size_ = static_cast<uint64_t>(info.st_size);
    modified_ = info.st_mtime;
    return true;
  }
  void close() {
    if (fd_ >= 0) ::close(fd_);
    // Resetting the descriptor makes a second close harmless; finish() and failed() close the file
    // before the destructor does.
    fd_ = -1;
  }
  uint64_t size() const { return size_; }
  std::time_t modified() const { return modified_; }
  bool seek(off_t position) { return ::lseek(fd_, position, SEEK_SET) == position; }
  // Exactly length bytes, or false (the file shrank or could not be read).
  bool read(uint8_t* buffer, size_t length) {
    size_t got = 0;
    while (got < length) {
      // One call may return fewer bytes than asked for, so the loop goes on until length is
      // reached. An interrupted call is repeated, while end of file before that point is a
      // failure.
      const ssize_t n = ::read(fd_, buffer + got, length - got);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) return false;
      got += static_cast<size_t>(n);
    }
    return true;
  }

 private:
  int fd_ = -1;
  uint64_t size_ = 0;
  std::time_t modified_ = 0;
};

// Both fields start as blanks and are cut to their own width, so "SONG.MP3" leaves "SONG" with
// blanks after it and "MP3". Without a dot the whole name goes into the first field and the
// extension stays blank.
void setEntryName(FileEntry& entry, const std::string& shortName) {
  entry.name.fill(' ');
  entry.extension.fill(' ');
  const size_t dot = shortName.rfind('.');
  const std::string base = shortName.substr(0, dot);
  std::copy_n(base.begin(), std::min(base.size(), entry.name.size()), entry.name.begin());
  if (dot != std::string::npos) {
    const std::string ext = shortName.substr(dot + 1);
    std::copy_n(ext.begin(), std::min(ext.size(), entry.extension.size()), entry.extension.begin());
  }
}
}  // namespace

int PlayerEngine::base_IsVoiceWave(const uint8_t* header) {
  // Reads bytes 20 and 21, so a header that is not null must have at least 22 bytes.
  return header && getLe16(header + kVoiceFormatOffset) == kVoiceFormatTag ? 1 : 0;
}

// One upload, from the local checks to the end of the data phase.
class FileUpload {
 public:
  // Source and target are kept as references and must outlive the upload.
  FileUpload(PlayerEngine& engine, int memory, const std::string& source, const std::string& target)
      : e_(engine),
        t_(engine.link_.transfer),
        p_(engine.process_),
        list_(engine.fileList(memory)),
        memory_(memory),
        source_(source),
        target_(target),
        image_(engine.site_, kUploadImageMessages) {}

  int run() {
    // A refusal here returns at once; every later failure goes through failed(), which
    // disconnects.
    if (!checkLocally()) return 0;
    nameTheFile();
    makeTitleImage();
    // The title image and the voice header both change bytesTotal_, so they are settled before the
    // announcement is built.
    if (!skipVoiceHeader() || !buildFrame() || !checkBeforeSending() || !announce() ||
        !setUpBlocks() || !sendData())
      return failed();
    return finish();
  }

 private:
  bool newForm() const { return !e_.model.oldUploadAnnouncement; }
  bool longForm() const { return newForm() && e_.model.keepsLongNames; }
  bool usb() const { return e_.LinkKind == kLinkUsb; }
  const ModelTraits& player() const { return e_.traits(); }
  bool listed(const std::string& name, bool orLongName) const {
    const int32_t count = std::clamp<int32_t>(list_.count, 0, int32_t(list_.entries.size()));
    for (int32_t i = 0; i < count; ++i) {
      const FileEntry& entry = list_.entries[i];
      if (e_.CompareNames(entry.shortName, name) == 0) return true;
      if (orLongName && e_.CompareNames(entry.longName, name) == 0) return true;
    }
    return false;
  }

  // Refusals here leave the link as it was.
  bool checkLocally() {
    p_.transferUnderWay = true;
    const size_t slash = target_.rfind('\\');
    // A target whose only backslash is its first character leaves directory_ empty.
    if (slash != std::string::npos && slash > 0) directory_ = target_.substr(0, slash);
    if (!file_.open(source_)) {
      e_.ReportErrorText(err::kOpenFile, messageWith(msg::kUnableToOpen, "%s", source_));
      return false;
    }
    if (file_.size() == 0) {
      e_.ReportError(err::kEmptyFile, msg::kEmptyFile);
      return false;
    }
    // Past this check the file size fits the 32-bit fields it is later cast to.
    if (file_.size() > uint64_t{kLargestFile}) {
      // No memory of the player holds a file this large.
      e_.ReportError(err::kInsufficientSpace, msg::kInsufficientSpace);
      return false;
    }
    // The name is tried before anything is sent. The listing may be read anew further down, so
    // this test must not depend on it.
    if (!listableShortName(announcedName())) {
      e_.ReportError(err::kBadName, msg::kAbnormalName);
      return false;
    }
    e_.port_.setDelayedByte(e_.DelayedByte != 0);
    // The new listing has to be in place before the duplicate check below and before nameTheFile()
    // picks a free short name.
    if (player().relistsBeforeUpload) {
      int listedAgain;
      {
        PlayerEngine::StatusRequestSkipped noStatus(e_);
        listedAgain = e_.base_ListDir(memory_, directory_);
      }
      if (!listedAgain) {
        e_.ReportError(err::kPlayerReply, msg::kStatusReply);
        return false;
      }
      if (e_.model.pausesBetweenSteps) e_.clock_.sleepMs(2000);
      e_.clock_.sleepMs(2000);
    }
    // The target's last part is compared with long and short names alike; the short name made from
    // it is checked later, in checkBeforeSending().
    if (e_.model.keepsLongNames && listed(afterLast(target_, "\\"), true)) {
      e_.ReportError(err::kFileExists, msg::kSameFileExists);
      return false;
    }
    if (memory_ == kCardMemory) {
      if (!p_.cardPresent) {
        // Without a card its stored listing no longer holds, so it is emptied.
        list_.count = 0;
        e_.ReportError(err::kNoCard, msg::kNoCard);
        return false;
      }
      if (e_.WriteProtected) {
        e_.ReportError(err::kWriteProtected, msg::kWriteProtected);
        return false;
      }
    }
    return true;
  }

  // The name the announcement will carry: the target itself on KLB models, else its 8.3 form,
  // whose first byte does not depend on what the listing holds.
  std::string announcedName() const {
    if (newForm() && player().namesAsGiven) return target_;
    return MakeShortName(afterLast(target_, "\\:"), [](const std::string&) { return false; });
  }

  void nameTheFile() {
    fat_ = fatFromFileTime(file_.modified());
    if (e_.model.pausesBetweenSteps) e_.clock_.sleepMs(256);
    // The callback looks at short names only, since it is a short name that has to be free.
    shortName_ = MakeShortName(afterLast(target_, "\\:"),
                               [this](const std::string& name) { return listed(name, false); });
    extension_ = GetExtension(shortName_);
    bytesTotal_ = file_.size();
  }

  void makeTitleImage() {
    imageBytes_ = drawTitleImage(e_, image_, memory_, shortName_, source_);
    bytesTotal_ += imageBytes_;
  }

  // Wave files that wrap the player's own voice data go without their wave header.
  bool skipVoiceHeader() {
    dataBytes_ = file_.size();
    if (extension_ != ".WAV" && extension_ != ".SC4") return true;
    uint8_t header[kVoiceHeaderBytes];
    // A file under 48 bytes is not read at all, as it cannot hold the header.
    const bool read = file_.size() >= kVoiceHeaderBytes && file_.read(header, sizeof header);
    if (read && e_.base_IsVoiceWave(header)) {
      // The read has already moved past the header, so the data phase starts behind it without a
      // seek. A file of 10048 bytes leaves 10000 to send.
      voiceHeaderStripped_ = true;
      bytesTotal_ -= kVoiceHeaderBytes;
      dataBytes_ -= kVoiceHeaderBytes;
      return true;
    }
    // The test read moved the file position, so any other file goes back to its start, or its
    // first 48 bytes would be missing.
    return file_.seek(0) || readFailed();
  }

  bool readFailed() {
    e_.ReportErrorText(err::kOpenFile, messageWith(msg::kUnableToOpen, "%s", source_));
    return false;
  }

  bool buildFrame() {
    if (newForm()) return buildNewFrame();
    buildOldFrame();
    bytesTotal_ = file_.size();
    e_.ApplyTimeout(e_.ConnectTimeout);
    if (e_.sink_) e_.sink_->onSent(0, static_cast<uint32_t>(bytesTotal_), 0);
    t_.commandSequence = t_.dataSequence = t_.readSequence = 0;
    return usb() || e_.CheckLink(memory_, frame_[2]);
  }

  bool buildNewFrame() {
    // From here on the whole target stands in for the short name, also in the duplicate check and
    // in the listing entry made at the end.
    if (player().namesAsGiven) shortName_ = target_;
    FileAnnouncement announcement;
    announcement.memory = memory_;
    announcement.stamp = fat_;
    announcement.size = static_cast<uint32_t>(bytesTotal_);
    announcement.shortName = shortName_;
    announcement.longForm = longForm();
    announcement.target = target_;
    announcement.voiceStripped = voiceHeaderStripped_;
    frame_ = buildFileAnnouncement(e_, announcement, longNameBytes_);
    // An empty frame is the sign that the announcement could not be built.
    return !frame_.empty();
  }

  void buildOldFrame() {
    Frame frame{memoryByte(memory_), 'W'};
    frame.add(shortName_);
    // An unknown, empty version counts as the first firmware. Leaving out the stamp shortens the
    // frame, and oldReply() allows for that by finding its fields from the frame's end.
    const bool firstFirmware = player().firstFirmwareOmitsStamp &&
                               (p_.playerVersion == "1.0.0.0" || p_.playerVersion.empty());
    if (!firstFirmware) frame.addBe16(fat_.date).addBe16(fat_.time);
    frame.addBe32(static_cast<uint32_t>(file_.size()));
    frame_ = frame.bytes();
  }

  bool refuse(int code, int message) {
    e_.ReportError(code, message);
    return false;
  }

  // What can be decided on the PC comes first. The directory change comes last, so it is not asked
  // for when the upload is going to be refused anyway.
  bool checkBeforeSending() {
    if (listed(shortName_, false)) return refuse(err::kFileExists, msg::kSameFileExists);
    // Two bytes make one UTF-16 unit, so 40 bytes count as 20 characters. In the old form the
    // value stays 0.
    const int32_t longNameChars = int32_t(longNameBytes_ / 2);
    if (!rootDirectoryHasRoom(e_, memory_, shortName_, target_, longForm() ? longNameChars : 13,
                              longNameChars))
      return false;
    if (memory_ == kCardMemory && e_.WriteProtected)
      return refuse(err::kWriteProtected, msg::kWriteProtected);
    if (list_.freeSpace < bytesTotal_)
      return refuse(err::kInsufficientSpace, msg::kInsufficientSpace);
    if (e_.model.changesDirectory && !e_.base_ChangeDir(memory_, target_))
      return refuse(err::kChangeDir, msg::kChangeDirFailure);
    // A stop gives no error here, but the upload still ends through failed().
    return !e_.StopRequested;
  }

  bool announce() {
    // Stays set while the answer is received; setUpBlocks() clears it.
    t_.usbLargePackets = player().link.usbLargePackets;
    e_.ApplyTimeout(e_.FileInfoTimeout);
    if (!e_.SendBytes(frame_.data(), frame_.size()) || e_.StopRequested)
      return refuse(err::kFileInfoSend, msg::kFileInfoSend);
    return newForm() ? newReply() : oldReply();
  }

  bool newReply() {
    if (player().fileInfoReplyPauseMs) e_.clock_.sleepMs(player().fileInfoReplyPauseMs);
    // Zeroed first, because some players answer with fewer than 12 bytes and bytes 4 and 9 are
    // read whatever the length.
    uint8_t reply[12] = {};
    if (!e_.ReceiveBytes(reply, std::min(sizeof reply, player().fileInfoReplyLength)))
      return refuse(err::kFileInfo, msg::kNoFileInfo);
    switch (reply[4]) {
      case 1:
        e_.ReportErrorText(err::kFileExists, kSizeDiffersText);
        return false;
      case 2:
        return refuse(err::kInsufficientSpace, msg::kInsufficientSpace);
      case 3:
        return refuse(err::kFileExists, msg::kSameFileExists);
      case 4:
        return refuse(err::kFileExists, msg::kFileNotFound);
      default:
        // Any value of byte 4 other than 1 to 4 accepts the file, and byte 9 then sets the block
        // size.
        exponent_ = reply[9];
        return true;
    }
  }

  // The player repeats the announcement, with '?' for a name it has, zeros for a size that does
  // not fit, and the block-size exponent where the frame has its end byte.
  bool oldReply() {
    if (e_.model.pausesBetweenSteps) e_.clock_.sleepMs(300);
    // For a frame of 30 bytes len is 27 and the reply has 31. The size then stands in bytes 25 to
    // 28 and the exponent in byte 29.
    const size_t len = frame_.size() - 3;
    std::vector<uint8_t> reply(len + 4);
    if (!e_.ReceiveBytes(reply.data(), reply.size()))
      return refuse(err::kFileInfo, msg::kNoFileInfo);
    // The two refusals are looked for before the comparison, which would otherwise report them as
    // a garbled reply. Empty files were refused earlier, so a size of zero can only be the
    // player's answer.
    if (reply[6] == kFileExistsMark) return refuse(err::kFileExists, msg::kSameFileExists);
    if (getBe32(reply.data() + len - 2) == 0)
      return refuse(err::kInsufficientSpace, msg::kInsufficientSpace);
    bool same = reply[0] == frame_[0];
    // Starts at 3 to pass over the length in bytes 1 and 2, and stops before the exponent, which
    // differs from the frame by design.
    for (size_t i = 3; i <= len + 1; ++i) same = same && reply[i] == frame_[i];
    if (!same) return refuse(err::kIllegalFileInfo, msg::kIllegalFileInfo);
    exponent_ = reply[len + 2];
    return true;
  }

  bool setUpBlocks() {
    if (!setUpSendBlocks(e_, exponent_, kStagedBlocks)) return false;
    // The block size follows from the exponent the player sent, so a failed allocation is turned
    // into an ordinary error.
    try {
      readBuffer_.assign(size_t{kStagedBlocks} * e_.staging.blockSize + kReadSlack, 0);
    } catch (const std::bad_alloc&) {
      return refuse(err::kNoSendMemory, msg::kNoSendMemory);
    }
    t_.usbLargePackets = false;
    // Only the old form over a link other than USB has this extra exchange, and it must be over
    // before the first data goes out.
    if (!newForm() && !usb()) {
      if (!e_.SendBytes(kStationCheck, sizeof kStationCheck))
        return refuse(err::kStationCheckSend, msg::kStationCheckSend);
      uint8_t station[3];
      if (!e_.ReceiveBytes(station, sizeof station))
        return refuse(err::kStationCheckReply, msg::kStationCheckReply);
    }
    return true;
  }

  // Reads the next part of the file into the read buffer.
  bool readMore() {
    // Never asks for more than is left. With nothing left it reads nothing and succeeds, which
    // sendData() relies on.
    const uint64_t part = std::min<uint64_t>(kStagedBlocks * e_.staging.blockSize, left_);
    return file_.read(readBuffer_.data(), static_cast<size_t>(part)) || readFailed();
  }

  bool sendData() {
    left_ = dataBytes_;
    // The first part is read before the data phase begins, so an unreadable file is noticed while
    // the player is not yet waiting for data.
    if (!readMore()) return false;
    e_.ReportProgress(msg::kSending);
    if (player().uploadDataPauseMs) e_.clock_.sleepMs(player().uploadDataPauseMs);

    const uint32_t block = e_.staging.blockSize;
    enterDataPhase(e_, static_cast<uint32_t>(bytesTotal_));

    // The title image goes ahead of the file's own bytes; its memory is not needed after that.
    if (imageBytes_ && !e_.SendFileData(memory_, image_.image(), imageBytes_)) return false;
    image_.release();

    for (;;) {
      for (uint32_t i = 0; i < kStagedBlocks; ++i) {
        const uint8_t* data = readBuffer_.data() + size_t{i} * block;
        // With blocks of 8192 bytes, 20000 bytes go as two full blocks and one of 3616. With 16384
        // nothing is left after the second block, and the file is closed without a short one.
        if (left_ < block) {
          if (left_ > 0 && !e_.SendFileData(memory_, data, static_cast<uint32_t>(left_)))
            return false;
          return e_.base_CloseFile(memory_) != 0;
        }
        if (!e_.SendFileData(memory_, data, block)) return false;
        left_ -= block;
      }
      // All blocks in the buffer have gone and left_ is down by as much, so the next part starts
      // at the right place.
      if (!readMore()) return false;
    }
  }

  int finish() {
    readBuffer_ = {};
    t_.usbCommandPhase = true;
    file_.close();
    // Done only now, after the player has closed the file, so a failed upload does not reach the
    // listing.
    if (player().addsUploadToListing) addToFileList();
    e_.ReportProgress(msg::kReady);
    if (player().uploadFinishPauseMs) e_.clock_.sleepMs(player().uploadFinishPauseMs);
    return 1;
  }

  // Players that do not list again after a write get the new file into the stored listing.
  void addToFileList() {
    // A negative count is taken as an empty listing, as in listed().
    if (list_.count < 0) list_.count = 0;
    if (list_.count >= static_cast<int32_t>(list_.entries.size())) {
      // Room is made for 128 more at a time: a full listing of 100 entries grows to 228.
      list_.capacity = list_.count + 128;
      list_.entries.resize(static_cast<size_t>(list_.capacity));
    }
    FileEntry& entry = list_.entries[static_cast<size_t>(list_.count++)];
    // The slot may hold an entry from an earlier listing, so it is reset before it is filled.
    entry = FileEntry{};
    entry.shortName = shortName_;
    entry.longName = shortName_;
    setEntryName(entry, shortName_);
    entry.date = fat_.date;
    entry.time = fat_.time;
    entry.size = static_cast<uint32_t>(bytesTotal_);
    const uint64_t cluster = list_.totalSpace > kSmallCardBytes ? 16384 : 8192;
    // Space is taken in whole clusters: 20000 bytes use three of 8192, which is 24576, or two of
    // 16384, which is 32768. The free space does not go below 0.
    const uint64_t used = (bytesTotal_ + cluster - 1) / cluster * cluster;
    list_.freeSpace = static_cast<uint32_t>(list_.freeSpace > used ? list_.freeSpace - used : 0);
  }

  int failed() {
    file_.close();
    // The disconnect clears the stop, so remember it for the pause that follows.
    const bool stopped = e_.StopRequested != 0;
    e_.base_Disconnect();
    if (stopped) e_.clock_.sleepMs(2000);
    image_.release();
    return 0;
  }

  PlayerEngine& e_;
  TransferState& t_;
  ProcessState& p_;
  FileList& list_;
  const int memory_;
  const std::string& source_;
  const std::string& target_;
  std::string directory_;
  SourceFile file_;
  FatDateTime fat_;
  std::string shortName_;
  std::string extension_;
  TitleImage image_;
  uint32_t imageBytes_ = 0;
  bool voiceHeaderStripped_ = false;
  uint64_t bytesTotal_ = 0;
  // Bytes to be read from the file itself, without image or stripped header; left_ counts down
  // from it.
  uint64_t dataBytes_ = 0;
  uint64_t left_ = 0;
  size_t longNameBytes_ = 0;
  std::vector<uint8_t> frame_;
  uint8_t exponent_ = 0;
  std::vector<uint8_t> readBuffer_;
};

int PlayerEngine::base_SendFile(int memory, const std::string& source, const std::string& target) {
  FileUpload upload(*this, memory, source, target);
  return upload.run();
}

}  // namespace plyrlink
