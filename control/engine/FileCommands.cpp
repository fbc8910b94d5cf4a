// Changing what one memory of the player holds: deleting a file, moving a file to another
// position of its directory (replace), making and removing a directory.

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "FileNames.h"
#include "ListedFile.h"
#include "PlayerEngine.h"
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
constexpr size_t kFetchReplyLength = 6;

constexpr int kDeleteSendAttemptsUsb = 3;
constexpr uint32_t kPauseAfterFailedSend = 500;
constexpr uint32_t kPauseAfterSending = 64;
constexpr uint32_t kQxraPause = 2000;
constexpr uint32_t kZeroProgressWhileErasing = 100;
constexpr uint32_t kZeroProgressAfterErasing = 10;
// The longest frame: the length field holds 16 bits.
constexpr size_t kLargestLen = 0xFFFF;

struct ErrorPairIds {
  int code;
  int message;
};

int listingIndex(int memory) { return memory == 1 ? 0 : 1; }

bool modelIs(PlayerEngine& e, const char* name) {
  return modelMatches(e.process().playerModel, name);
}

// The FAT date and time words of a local calendar time (years before 1980 count as 1980).
void fatWords(const CalendarTime& t, uint16_t& date, uint16_t& time) {
  const int year = std::clamp(t.year, 1980, 2107);
  date = static_cast<uint16_t>((year - 1980) << 9 | t.month << 5 | t.day);
  time = static_cast<uint16_t>(t.hour << 11 | t.minute << 5 | t.second / 2);
}

// Steps 2 to 4 of every file command: the time-out, the sequence numbers, the link check on a
// parallel port and the write protection of the card. False: the command ends (reported).
bool prepare(PlayerEngine& e, int memory, const std::vector<uint8_t>& request) {
  e.ApplyTimeout(e.ConnectTimeout);
  TransferState& t = e.transferState();
  t.commandSequence = t.dataSequence = t.readSequence = 0;
  if (e.LinkKind != kLinkUsb && !e.CheckLink(memory, request[2])) return false;
  if (memory == 1 && e.WriteProtected) {
    e.ReportError(err::kWriteProtected, msg::kWriteProtected);
    return false;
  }
  return true;
}

// Sends the request, on a KLB player in large packets; attempts > 1 tries again after a pause.
// A stop request ends it silently.
bool sendRequest(PlayerEngine& e, const std::vector<uint8_t>& request, ErrorPairIds failure,
                 int attempts = 1) {
  TransferState& t = e.transferState();
  if (modelIs(e, "KLB")) t.usbLargePackets = true;
  bool sent = false;
  for (int attempt = 0; attempt < attempts && !sent; ++attempt) {
    if (e.StopRequested) break;
    sent = e.SendBytes(request.data(), request.size()) != 0;
    if (!sent && attempts > 1) e.clock().sleepMs(kPauseAfterFailedSend);
  }
  t.usbLargePackets = false;
  if (!sent && !e.StopRequested) e.ReportError(failure.code, failure.message);
  return sent;
}

// The pauses between a delete or replace request and its reply.
void pauseAfterSending(PlayerEngine& e, int memory, bool qxraPause) {
  if (e.model.extraPauses) e.clock().sleepMs(kPauseAfterSending);
  if (qxraPause && modelIs(e, "QX-RA"))
    e.clock().sleepMs(memory == 1 ? e.ListingLength[0] / 2 + kQxraPause : kQxraPause);
}

// The reply of LEN + 3 bytes; empty when it could not be received (reported).
std::vector<uint8_t> receiveReply(PlayerEngine& e, size_t length, ErrorPairIds failure) {
  std::vector<uint8_t> reply(length);
  if (!e.ReceiveBytes(reply.data(), reply.size())) {
    e.ReportError(failure.code, failure.message);
    return {};
  }
  return reply;
}

// The fetch-status exchange as FetchStatus runs it, written out for the operations that wait
// longer before reading the status: settleMs after the fetch frame and the QX-RA pause. status
// gets the status byte.
int exchangeStatus(PlayerEngine& e, int memory, uint32_t settleMs, uint8_t& status) {
  if (e.StopRequested) return 0;
  if (!e.SendBytes(kFetchFrame, sizeof kFetchFrame)) {
    e.ReportError(err::kUnableToExecute, msg::kUnableToExecute);
    return 0;
  }
  if (e.model.extraPauses) e.clock().sleepMs(kPauseAfterSending);
  if (modelIs(e, "QX-RA")) e.clock().sleepMs(e.ListingLength[listingIndex(memory)] + kQxraPause);
  e.clock().sleepMs(settleMs);
  uint8_t reply[kFetchReplyLength] = {};
  if (!e.ReceiveBytes(reply, sizeof reply) ||
      !std::equal(reply, reply + 4, std::begin(kFetchFrame))) {
    e.ReportError(err::kNoAck, msg::kCannotReceiveAck);
    return 0;
  }
  status = reply[4];
  if (status != 0) return e.CheckMemoryStatus(memory, status);
  if (reply[5] != kFrameEnd) {
    e.ReportError(err::kNoAck, msg::kCannotReceiveAck);
    return 0;
  }
  if (e.model.extraPauses) e.clock().sleepMs(256);
  return 1;
}

// How long the player takes to erase a file before it answers the fetch.
uint32_t eraseTime(PlayerEngine& e, int memory) {
  if (modelIs(e, "QX-RA") && memory == 1) return 10000;
  if (modelIs(e, "VZ")) return e.RetryCount == 3 ? 3000 : 5000;
  return 5000;
}

// The listing after a delete or replace, when AutoRefresh asks for one.
int listAgain(PlayerEngine& e, int memory, const std::string& path) {
  if (!e.AutoRefresh) return 1;
  if (!e.model.changeDirModels) return e.RefreshRootDir(memory);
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

bool hasDirectories(const PlayerEngine& e) {
  return e.model.pathListing || e.model.changeDirModels;
}

// Too long for the frame's length field: refused as the send error before anything is sent.
bool fitsFrame(PlayerEngine& e, size_t len, ErrorPairIds failure) {
  if (len <= kLargestLen) return true;
  e.ReportError(failure.code, failure.message);
  return false;
}
}  // namespace

int PlayerEngine::base_DeleteFile(int memory, const std::string& path) {
  constexpr ErrorPairIds kSendFailure{err::kDeleteSend, msg::kDeleteSend};
  ListedFile file;
  if (!findListedFile(*this, memory, path, file)) return 0;
  if (!fitsFrame(*this, file.sentName.size() + 4, kSendFailure)) return 0;
  Frame frame;
  frame.add(memoryByte(memory)).add(uint8_t{'E'}).add(file.sentName);
  const std::vector<uint8_t>& request = frame.bytes();

  if (!prepare(*this, memory, request)) return 0;
  if (model.changeDirModels && !base_ChangeDir(memory, path)) {
    ReportError(err::kChangeDir, msg::kChangeDirFailure);
    return 0;
  }
  ReportProgress(msg::kErasing);
  ApplyTimeout(FileInfoTimeout);
  const bool usb = LinkKind == kLinkUsb;
  if (!sendRequest(*this, request, kSendFailure, usb ? kDeleteSendAttemptsUsb : 1)) {
    if (!usb && !StopRequested) clock_.sleepMs(kPauseAfterFailedSend);
    return 0;
  }
  pauseAfterSending(*this, memory, true);
  const std::vector<uint8_t> reply =
      receiveReply(*this, request.size(), {err::kFileInfo, msg::kNoFileInfo});
  if (reply.empty()) return 0;
  if (reply[kMarkAt] == kNoSuchFile) {
    ReportError(err::kEraseMissing, msg::kFileNotFound);
    return 0;
  }
  if (reply != request) {
    ReportError(err::kEraseFailure, msg::kEraseFailure);
    return 0;
  }

  ApplyTimeout(EraseTimeout);
  uint32_t& listed = ListingLength[listingIndex(memory)];
  const uint32_t listedBefore = listed;
  if (modelStartsWith("QX-RA") && usb) listed = memory == 1 ? 4 * listed + 20000 : 2 * listed;
  TransferState& t = link_.transfer;
  t.zeroProgressLimit = kZeroProgressWhileErasing;
  uint8_t status = 0;
  const int fetched = exchangeStatus(*this, memory, eraseTime(*this, memory), status);
  t.zeroProgressLimit = kZeroProgressAfterErasing;
  if (!AutoRefresh) listed = listedBefore;
  if (!fetched) return 0;

  removeEntry(fileList(memory), file.index);
  if (model.extraPauses) clock_.sleepMs(5000);
  ReportProgress(msg::kReady);
  return listAgain(*this, memory, path);
}

int PlayerEngine::base_ReplaceFile(int memory, const std::string& name, int position) {
  constexpr ErrorPairIds kFailure{err::kReplaceFailure, msg::kReplaceFailure};
  ListedFile file;
  if (!findListedFile(*this, memory, name, file)) return 0;
  if (!fitsFrame(*this, file.sentName.size() + 5, kFailure)) return 0;
  Frame frame;
  frame.add(memoryByte(memory)).add(uint8_t{'P'}).add(file.sentName);
  frame.add(static_cast<uint8_t>(position));  // the player decides what the position means
  const std::vector<uint8_t>& request = frame.bytes();

  if (!prepare(*this, memory, request)) return 0;
  if (model.changeDirModels && !base_ChangeDir(memory, name)) {
    ReportError(err::kChangeDir, msg::kChangeDirFailure);
    return 0;
  }
  ReportProgress(msg::kReplacing);
  ApplyTimeout(ReplaceTimeout);
  if (!sendRequest(*this, request, kFailure)) return 0;
  pauseAfterSending(*this, memory, true);
  const std::vector<uint8_t> reply =
      receiveReply(*this, request.size(), {err::kReplaceAck, msg::kReplaceAck});
  if (reply.empty()) return 0;
  if (reply != request) {
    ReportError(kFailure.code, kFailure.message);
    return 0;
  }

  uint32_t& listed = ListingLength[listingIndex(memory)];
  const uint32_t listedBefore = listed;
  listed *= 2;
  if (!FetchStatus(memory)) return 0;
  listed = listedBefore;

  if (model.extraPauses) clock_.sleepMs(3000);
  ReportProgress(msg::kReady);
  return listAgain(*this, memory, name);
}

int PlayerEngine::base_MakeDir(int memory, const std::string& path) {
  constexpr ErrorPairIds kFailure{err::kMakeDir, msg::kMakeDirFailure};
  if (!hasDirectories(*this)) return 0;
  const size_t slash = path.rfind('\\');
  const std::u16string name =
      toUtf16(slash == std::string::npos ? path : path.substr(slash + 1), playerCodePage());
  if (!fitsFrame(*this, path.size() + 2 * name.size() + 12, kFailure)) return 0;
  uint16_t date = 0, time = 0;
  fatWords(clock_.localTime(), date, time);
  Frame frame{memoryByte(memory), 0xE0};
  frame.addBe16(date).addBe16(time);
  frame.addBe16(static_cast<uint16_t>(path.size())).add(path);
  frame.addBe16(static_cast<uint16_t>(2 * name.size()));
  for (char16_t c : name) frame.add({static_cast<uint8_t>(c), static_cast<uint8_t>(c >> 8)});
  const std::vector<uint8_t>& request = frame.bytes();

  if (!prepare(*this, memory, request)) return 0;
  ReportProgress(msg::kMakingDir);
  if (!sendRequest(*this, request, kFailure)) return 0;
  pauseAfterSending(*this, memory, false);
  const std::vector<uint8_t> reply = receiveReply(*this, request.size(), kFailure);
  if (reply.empty()) return 0;
  if (reply[kMakeDirMarkAt] == kDirectoryExists) {
    ReportError(err::kDirExists, msg::kDirExists);
    return 0;
  }
  if (reply[kMakeDirMarkAt] == kRefused || reply != request) {
    ReportError(kFailure.code, kFailure.message);
    return 0;
  }

  ApplyTimeout(WriteTimeout);
  uint8_t status = 0;
  if (!exchangeStatus(*this, memory, 0, status)) return 0;
  // The exchange paused 256 ms after a status of 0 only with ExtraPauses; here it always does.
  if (status == 0 && !model.extraPauses) clock_.sleepMs(256);
  if (model.extraPauses) clock_.sleepMs(2000);

  if (model.extraPauses) clock_.sleepMs(2000);
  ReportProgress(msg::kReady);
  return AutoRefresh ? base_ListDir(memory, path) : 1;
}

int PlayerEngine::base_RemoveDir(int memory, const std::string& path) {
  constexpr ErrorPairIds kFailure{err::kRemoveDir, msg::kRemoveDirFailure};
  if (!hasDirectories(*this)) return 0;
  // Every component in 8.3 form, the last one too.
  const std::string target = path.empty() ? std::string() : shortDirectoryPath(path + "\\");
  if (!fitsFrame(*this, target.size() + 4, kFailure)) return 0;
  Frame frame{memoryByte(memory), 0xE1};
  frame.add(target);
  const std::vector<uint8_t>& request = frame.bytes();

  if (!prepare(*this, memory, request)) return 0;
  ReportProgress(msg::kRemovingDir);
  if (!sendRequest(*this, request, kFailure)) return 0;
  pauseAfterSending(*this, memory, false);
  const std::vector<uint8_t> reply = receiveReply(*this, request.size(), kFailure);
  if (reply.empty()) return 0;
  if (reply[kMarkAt] == kRefused || reply != request) {
    ReportError(kFailure.code, kFailure.message);
    return 0;
  }

  ApplyTimeout(EraseTimeout);
  if (!FetchStatus(memory)) return 0;
  ReportProgress(msg::kReady);
  return 1;
}

}  // namespace plyrlink
