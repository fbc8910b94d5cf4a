// Changing what one memory of the player holds: deleting a file, moving a file to another
// position of its directory (replace), making and removing a directory, formatting.

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "FatTime.h"
#include "FileNames.h"
#include "ListedFile.h"
#include "PlayerEngine.h"
#include "RequestStep.h"
#include "link/ErrorCodes.h"
#include "link/Frame.h"
#include "platform/CodePage.h"

namespace plyrlink {

namespace {
// Marks the player puts into its reply.
constexpr uint8_t kNoSuchFile = '?';       // delete: byte 4
constexpr uint8_t kRefused = '?';          // make directory: byte 6; remove directory: byte 4
constexpr uint8_t kDirectoryExists = '*';  // make directory: byte 6
constexpr size_t kMarkAt = 4;
constexpr size_t kMakeDirMarkAt = 6;

constexpr int kDeleteSendAttemptsUsb = 3;
constexpr uint32_t kPauseAfterFailedSend = 500;
constexpr uint32_t kPauseAfterSending = 64;
constexpr uint32_t kQxraPause = 2000;
constexpr uint32_t kZeroProgressWhileErasing = 100;
constexpr uint32_t kFormatListingLength = 4000;
constexpr uint32_t kZeroProgressWhileFormatting = 70;
constexpr uint32_t kFormatTime = 11000;
constexpr int kFormatWriteAttempts = 3;
// The longest frame: the length field holds 16 bits.
constexpr size_t kLargestLen = 0xFFFF;

// The FAT words of a local calendar time; years outside the FAT range count as its limits.
FatDateTime fatWords(const CalendarTime& t) {
  return packFat(std::clamp(t.year, kFatFirstYear, kFatLastYear), t.month, t.day, t.hour, t.minute,
                 t.second);
}

// The start of every file command: the time-out (format keeps the one it has), the sequence
// numbers, the link check on a parallel port and the write protection of the card. False: the
// command ends (reported).
bool prepare(PlayerEngine& e, int memory, const std::vector<uint8_t>& request,
             bool connectTimeout = true) {
  if (connectTimeout) e.ApplyTimeout(e.ConnectTimeout);
  if (!e.StartCommand(memory, request[2])) return false;
  if (memory == kCardMemory && e.WriteProtected) {
    e.ReportError(err::kWriteProtected, msg::kWriteProtected);
    return false;
  }
  return true;
}

// The pauses between a delete or replace request and its reply.
void pauseAfterSending(PlayerEngine& e, int memory, bool slowDirectoryPause) {
  if (e.model.pausesBetweenSteps) e.clock().sleepMs(kPauseAfterSending);
  if (slowDirectoryPause && e.traits().slowDirectory)
    e.clock().sleepMs(memory == kCardMemory ? e.listing(kCardMemory).rootLength / 2 + kQxraPause
                                            : kQxraPause);
}

// How long the player takes to erase a file before it answers the fetch.
uint32_t eraseTime(PlayerEngine& e, int memory) {
  if (e.traits().slowDirectory && memory == kCardMemory) return 10000;
  const uint32_t thirdAttempt = e.traits().thirdAttemptEraseWaitMs;
  if (thirdAttempt != 0 && e.RetryCount == 3) return thirdAttempt;
  return 5000;
}

// Runs the long status exchange of a delete or format under its own no-progress limit, then puts
// back the limit it found (the one the player's identification set). A fixed 10 afterwards would
// outlive the command on a held link: a parallel-port receive reads its last block in 1024-byte
// calls, each counted, and a block of 16 KiB needs 16 of them, so every later copy from the player
// would fail with "Unable to receive the final data" until the next identification.
template <typename Exchange>
int withZeroProgressLimit(PlayerEngine& e, uint32_t limit, Exchange exchange) {
  uint32_t& current = e.transferState().zeroProgressLimit;
  const uint32_t before = current;
  current = limit;
  const int result = exchange();
  current = before;
  return result;
}

// The listing after a delete or replace, when AutoRefresh asks for one.
int listAgain(PlayerEngine& e, int memory, const std::string& path) {
  if (!e.AutoRefresh) return 1;
  if (!e.model.changesDirectory) return e.RefreshRootDir(memory);
  if (e.base_ListSubDir(memory, path)) return 1;
  e.ReportError(err::kChangeDir, msg::kChangeDirFailure);
  return 0;
}

void removeEntry(FileList& list, int32_t index) {
  const int32_t count =
      std::clamp<int32_t>(list.count, 0, static_cast<int32_t>(list.entries.size()));
  if (index < 0 || index >= count) return;
  std::move(list.entries.begin() + index + 1, list.entries.begin() + count,
            list.entries.begin() + index);
  list.count = count - 1;
}

// The SmartMedia card information structure a freshly formatted card carries in physical block
// 0: the structure in both halves of the page, then the spare area.
std::vector<uint8_t> cardInformationPage() {
  static constexpr uint8_t kStructure[] = {
      0x01, 0x03, 0xD9, 0x01, 0xFF, 0x18, 0x02, 0xDF, 0x01, 0x20, 0x04, 0x00, 0x00, 0x00,
      0x00, 0x21, 0x02, 0x04, 0x01, 0x22, 0x02, 0x01, 0x01, 0x22, 0x03, 0x02, 0x04, 0x07,
      0x1A, 0x05, 0x01, 0x03, 0x00, 0x02, 0x0F, 0x1B, 0x08, 0xC0, 0xC0, 0xA1, 0x01, 0x55,
      0x08, 0x00, 0x20, 0x1B, 0x0A, 0xC1, 0x41, 0x99, 0x01, 0x55, 0x64, 0xF0, 0xFF, 0xFF,
      0x20, 0x1B, 0x0C, 0x82, 0x41, 0x18, 0xEA, 0x61, 0xF0, 0x01, 0x07, 0xF6, 0x03, 0x01,
      0xEE, 0x1B, 0x0C, 0x83, 0x41, 0x18, 0xEA, 0x61, 0x70, 0x01, 0x07, 0x76, 0x03, 0x01,
      0xEE, 0x15, 0x14, 0x05, 0x00, 0x20, 0x20, 0x20, 0x20, 0x20, 0x20, 0x20, 0x00, 0x20,
      0x20, 0x20, 0x20, 0x00, 0x30, 0x2E, 0x30, 0x00, 0xFF, 0x14, 0x00, 0xFF};
  static_assert(sizeof kStructure == 110);
  static constexpr uint8_t kSpare[] = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x00, 0x00,
                                       0x0C, 0xCC, 0xC3, 0x00, 0x00, 0x0C, 0xCC, 0xC3};
  std::vector<uint8_t> page(528, 0);
  std::copy(std::begin(kStructure), std::end(kStructure), page.begin());
  std::copy(std::begin(kStructure), std::end(kStructure), page.begin() + 256);
  std::copy(std::begin(kSpare), std::end(kSpare), page.begin() + 512);
  return page;
}

// One write the format makes after the volume is fresh, with its attempts; false when every
// attempt failed or a stop came first.
template <typename Write>
bool writeWithAttempts(PlayerEngine& e, Write write) {
  for (int attempt = 0; attempt < kFormatWriteAttempts; ++attempt) {
    if (e.StopRequested) return false;
    if (write()) return true;
    if (e.model.pausesBetweenSteps) e.clock().sleepMs(kPauseAfterSending);
  }
  return false;
}

// What a format writes after the volume: the card information page on the card, the voice
// coder's tables in the internal memory of QX-L players. False when that failed.
bool writeAfterFormat(PlayerEngine& e, int memory) {
  const bool pause = e.model.pausesBetweenSteps;
  if (memory == kCardMemory) {
    const std::vector<uint8_t> page = cardInformationPage();
    if (!writeWithAttempts(e, [&] { return e.base_WritePhysicalBlock(memory, 0, page); }))
      return false;
  } else if (e.traits().rewritesCodecTablesAfterFormat) {
    if (!writeWithAttempts(e, [&] { return e.WriteEncodingData(); })) return false;
    if (pause) e.clock().sleepMs(3000);
    if (!writeWithAttempts(e, [&] { return e.WriteDecodingData(); })) return false;
  } else {
    if (pause) e.clock().sleepMs(3000);
    return true;
  }
  if (pause) e.clock().sleepMs(6000);
  return true;
}

bool hasDirectories(const PlayerEngine& e) {
  return e.model.listsByPath || e.model.changesDirectory;
}

// Too long for the frame's length field: refused as the send error before anything is sent.
bool fitsFrame(PlayerEngine& e, size_t len, Failure failure) {
  if (len <= kLargestLen) return true;
  e.ReportError(failure.code, failure.message);
  return false;
}
}  // namespace

int PlayerEngine::base_DeleteFile(int memory, const std::string& path) {
  constexpr Failure kSendFailure{err::kDeleteSend, msg::kDeleteSend};
  ListedFile file;
  if (!findListedFile(*this, memory, path, file)) return 0;
  if (!fitsFrame(*this, file.sentName.size() + 4, kSendFailure)) return 0;
  Frame frame;
  frame.add(memoryByte(memory)).add(uint8_t{'E'}).add(file.sentName);
  const std::vector<uint8_t>& request = frame.bytes();

  if (!prepare(*this, memory, request)) return 0;
  if (model.changesDirectory && !base_ChangeDir(memory, path)) {
    ReportError(err::kChangeDir, msg::kChangeDirFailure);
    return 0;
  }
  ReportProgress(msg::kErasing);
  ApplyTimeout(FileInfoTimeout);
  const bool usb = LinkKind == kLinkUsb;
  RequestStep step(*this, request);
  if (!step.send(kSendFailure, {.attempts = usb ? kDeleteSendAttemptsUsb : 1})) {
    if (!usb && !StopRequested) clock_.sleepMs(kPauseAfterFailedSend);
    return 0;
  }
  pauseAfterSending(*this, memory, true);
  if (!step.receive(request.size(), {err::kFileInfo, msg::kNoFileInfo}) ||
      !step.require(step.reply()[kMarkAt] != kNoSuchFile,
                    {err::kEraseMissing, msg::kFileNotFound}) ||
      !step.require(step.echoed(), {err::kEraseFailure, msg::kEraseFailure}))
    return 0;

  ApplyTimeout(EraseTimeout);
  uint32_t& listed = listing(memory).rootLength;
  const uint32_t listedBefore = listed;
  if (traits().slowDirectory && usb)
    listed = memory == kCardMemory ? 4 * listed + 20000 : 2 * listed;
  uint8_t status = 0;
  const int fetched = withZeroProgressLimit(*this, kZeroProgressWhileErasing, [&] {
    return FetchStatusAfter(memory, eraseTime(*this, memory), status);
  });
  if (!AutoRefresh) listed = listedBefore;
  if (!fetched) return 0;

  removeEntry(fileList(memory), file.index);
  if (model.pausesBetweenSteps) clock_.sleepMs(5000);
  ReportProgress(msg::kReady);
  return listAgain(*this, memory, path);
}

int PlayerEngine::base_FormatMemory(int memory) {
  constexpr Failure kFailure{err::kFormatFailure, msg::kFormatFailure};
  Frame frame{memoryByte(memory), 'F'};
  const std::vector<uint8_t>& request = frame.bytes();
  if (!prepare(*this, memory, request, false)) return 0;
  ReportProgress(msg::kFormatting);
  RequestStep step(*this, request);
  if (!step.send(kFailure)) return 0;
  ApplyTimeout(FormatTimeout);
  if (!step.receive(request.size(), {err::kFormatAck, msg::kFormatAck}) ||
      !step.require(step.echoed(), kFailure))
    return 0;

  uint32_t& listed = listing(memory).rootLength;
  listed = kFormatListingLength;
  uint8_t status = 0;
  const int fetched = withZeroProgressLimit(*this, kZeroProgressWhileFormatting, [&] {
    return FetchStatusAfter(memory, kFormatTime, status);
  });
  if (!fetched) return 0;
  listed = 0;
  if (model.pausesBetweenSteps) clock_.sleepMs(3000);

  if (!writeAfterFormat(*this, memory)) return 0;
  fileList(memory).count = 0;
  ReportProgress(msg::kReady);
  return AutoRefresh ? RefreshRootDir(memory) : 1;
}

int PlayerEngine::base_ReplaceFile(int memory, const std::string& name, int position) {
  constexpr Failure kFailure{err::kReplaceFailure, msg::kReplaceFailure};
  ListedFile file;
  if (!findListedFile(*this, memory, name, file)) return 0;
  if (!fitsFrame(*this, file.sentName.size() + 5, kFailure)) return 0;
  Frame frame;
  frame.add(memoryByte(memory)).add(uint8_t{'P'}).add(file.sentName);
  frame.add(static_cast<uint8_t>(position));  // the player decides what the position means
  const std::vector<uint8_t>& request = frame.bytes();

  if (!prepare(*this, memory, request)) return 0;
  if (model.changesDirectory && !base_ChangeDir(memory, name)) {
    ReportError(err::kChangeDir, msg::kChangeDirFailure);
    return 0;
  }
  ReportProgress(msg::kReplacing);
  ApplyTimeout(ReplaceTimeout);
  RequestStep step(*this, request);
  if (!step.send(kFailure)) return 0;
  pauseAfterSending(*this, memory, true);
  if (!step.receive(request.size(), {err::kReplaceAck, msg::kReplaceAck}) ||
      !step.require(step.echoed(), kFailure))
    return 0;

  uint32_t& listed = listing(memory).rootLength;
  const uint32_t listedBefore = listed;
  listed *= 2;
  if (!FetchStatus(memory)) return 0;
  listed = listedBefore;

  if (model.pausesBetweenSteps) clock_.sleepMs(3000);
  ReportProgress(msg::kReady);
  return listAgain(*this, memory, name);
}

int PlayerEngine::base_MakeDir(int memory, const std::string& path) {
  constexpr Failure kFailure{err::kMakeDir, msg::kMakeDirFailure};
  if (!hasDirectories(*this)) return 0;
  const size_t slash = path.rfind('\\');
  const std::u16string name =
      toUtf16(slash == std::string::npos ? path : path.substr(slash + 1), playerCodePage());
  if (!fitsFrame(*this, path.size() + 2 * name.size() + 12, kFailure)) return 0;
  const FatDateTime stamp = fatWords(clock_.localTime());
  Frame frame{memoryByte(memory), 0xE0};
  frame.addBe16(stamp.date).addBe16(stamp.time);
  frame.addBe16(static_cast<uint16_t>(path.size())).add(path);
  frame.addBe16(static_cast<uint16_t>(2 * name.size()));
  for (char16_t c : name) frame.add({static_cast<uint8_t>(c), static_cast<uint8_t>(c >> 8)});
  const std::vector<uint8_t>& request = frame.bytes();

  if (!prepare(*this, memory, request)) return 0;
  ReportProgress(msg::kMakingDir);
  RequestStep step(*this, request);
  if (!step.send(kFailure)) return 0;
  pauseAfterSending(*this, memory, false);
  if (!step.receive(request.size(), kFailure)) return 0;
  const uint8_t mark = step.reply()[kMakeDirMarkAt];
  if (!step.require(mark != kDirectoryExists, {err::kDirExists, msg::kDirExists}) ||
      !step.require(mark != kRefused && step.echoed(), kFailure))
    return 0;

  ApplyTimeout(WriteTimeout);
  uint8_t status = 0;
  if (!FetchStatusAfter(memory, 0, status)) return 0;
  // The exchange paused 256 ms after a status of 0 only with ExtraPauses; here it always does.
  if (status == 0 && !model.pausesBetweenSteps) clock_.sleepMs(256);
  if (model.pausesBetweenSteps) clock_.sleepMs(2000);

  // Every file command's own pause before it ends, after the one above.
  if (model.pausesBetweenSteps) clock_.sleepMs(2000);
  ReportProgress(msg::kReady);
  return AutoRefresh ? base_ListDir(memory, path) : 1;
}

int PlayerEngine::base_RemoveDir(int memory, const std::string& path) {
  constexpr Failure kFailure{err::kRemoveDir, msg::kRemoveDirFailure};
  if (!hasDirectories(*this)) return 0;
  // Every component in 8.3 form, the last one too.
  const std::string target = path.empty() ? std::string() : shortDirectoryPath(path + "\\");
  if (!fitsFrame(*this, target.size() + 4, kFailure)) return 0;
  Frame frame{memoryByte(memory), 0xE1};
  frame.add(target);
  const std::vector<uint8_t>& request = frame.bytes();

  if (!prepare(*this, memory, request)) return 0;
  ReportProgress(msg::kRemovingDir);
  RequestStep step(*this, request);
  if (!step.send(kFailure)) return 0;
  pauseAfterSending(*this, memory, false);
  if (!step.receive(request.size(), kFailure) ||
      !step.require(step.reply()[kMarkAt] != kRefused && step.echoed(), kFailure))
    return 0;

  ApplyTimeout(EraseTimeout);
  if (!FetchStatus(memory)) return 0;
  ReportProgress(msg::kReady);
  return 1;
}

}  // namespace plyrlink
