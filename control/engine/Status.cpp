// The player's status and the small commands that change one setting of the player.

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "EngineOperation.h"
#include "PlayerEngine.h"
#include "link/ByteOrder.h"
#include "link/ErrorCodes.h"
#include "link/Frame.h"

namespace plyrlink {

namespace {
constexpr int kStatusAttempts = 3;
// The two bytes after '#' are a big-endian length that counts from ':' through the closing byte:
// four bytes here, three in the dock request below.
constexpr uint8_t kStatusRequest[] = {'#', 0x00, 0x04, ':', 0x90, 'S', '.'};
constexpr uint8_t kDockInterrogation[] = {'#', 0x00, 0x03, ':', 'I', '.'};
constexpr size_t kVariableHeaderLength = 9;
constexpr size_t kVariableRecordFixedPart = 7;  // mode, order, flags, volume, unused, name length
constexpr size_t kFixedNameOffset = 11;
constexpr size_t kFixedNameLength = 12;
constexpr uint8_t kCardAbsentFlag = 0x02;
constexpr uint8_t kCardUnusableFlag = 0x04;
constexpr uint8_t kWriteProtectedFlag = 0x10;
// Firmware of T37 players dated before this sends the variable status record.
constexpr size_t kFontChunk = 512;

// A text field as the player's own strings: it ends at its first zero byte.
std::string textField(const uint8_t* bytes, size_t length) {
  std::string text(reinterpret_cast<const char*>(bytes), length);
  const size_t zero = text.find('\0');
  if (zero != std::string::npos) text.resize(zero);
  return text;
}

// The leading decimal digits of a text as a number (0 without any).
long leadingNumber(const std::string& text) { return std::strtol(text.c_str(), nullptr, 10); }

// What a status reply says, in either form.
struct StatusReply {
  uint8_t mode = 0, order = 0, flags = 0, volume = 0;
  bool ecc = false;
  std::string fileName;
};

// The status request, tried again after a pause; false when a stop came or every try failed.
bool sendStatusRequest(PlayerEngine& e) {
  // A stop is looked for before each try. The pause follows the last failed try too, so giving up
  // after three tries takes at least three seconds.
  for (int attempt = 0; attempt < kStatusAttempts && !e.StopRequested; ++attempt) {
    if (e.SendBytes(kStatusRequest, sizeof kStatusRequest)) return true;
    e.clock().sleepMs(1000);
  }
  return false;
}

// Reports and returns false, so that a reader can report and leave in one statement.
bool statusFailure(PlayerEngine& e, int code, int message) {
  e.ReportError(code, message);
  return false;
}

// A header, then a record of the length the header gives.
bool readVariableStatus(PlayerEngine& e, StatusReply& out) {
  uint8_t header[kVariableHeaderLength];
  if (!e.ReceiveBytes(header, sizeof header))
    return statusFailure(e, err::kPlayerReply, msg::kStatusReply);
  // Bytes 6 and 7 of the header give the record's length. A length of zero makes an empty record,
  // which is refused by the size check below at the latest.
  std::vector<uint8_t> record(getBe16(header + 6));
  if (!e.ReceiveBytes(record.data(), record.size()))
    return statusFailure(e, err::kPlayerReply, msg::kStatusReply);
  // The record is the player's word only as far as it goes.
  if (record.size() < kVariableRecordFixedPart)
    return statusFailure(e, err::kInvalidStatus, msg::kInvalidStatus);
  // This form has no ECC byte, so out.ecc keeps its default of false.
  out.mode = record[0];
  out.order = record[1];
  out.flags = record[2];
  out.volume = record[3];
  // The name length is cut to what the record holds: a 20-byte record that claims a 40-byte name
  // gives the 13 bytes after the fixed part.
  const size_t nameLength =
      std::min<size_t>(getBe16(record.data() + 5), record.size() - kVariableRecordFixedPart);
  out.fileName = textField(record.data() + kVariableRecordFixedPart, nameLength);
  return true;
}

// A block of 141 bytes, or 139 on the players of the short form.
bool readFixedStatus(PlayerEngine& e, StatusReply& out) {
  // Sized for the longer form. The fields read below end by byte 23, so they lie inside the
  // shorter form as well.
  uint8_t reply[141];
  const size_t length = e.traits().shortStatus ? 139 : 141;
  if (!e.ReceiveBytes(reply, length)) return statusFailure(e, err::kPlayerReply, msg::kStatusReply);
  out.mode = reply[6];
  out.order = reply[7];
  out.flags = reply[8];
  out.volume = reply[9];
  out.ecc = reply[10] != 0 && !e.traits().ignoresEccFlag;
  out.fileName = textField(reply + kFixedNameOffset, kFixedNameLength);
  return true;
}

// Closes the font file on every way out.
struct FileCloser {
  std::FILE* file;
  ~FileCloser() {
    // fclose must not be given a null pointer, which is what a failed fopen leaves here.
    if (file) std::fclose(file);
  }
};
}  // namespace

// Asks the player for its status and copies the answer into process_ and WriteProtected. When
// asksStatusBeforeListing() is false it returns 1 right after the first pause, with those fields
// untouched.
int PlayerEngine::base_GetPlayerStatus() {
  clock_.sleepMs(500);
  if (!asksStatusBeforeListing()) return 1;
  ReportProgress(msg::kGettingStatus);
  if (!sendStatusRequest(*this)) {
    ReportError(err::kPlayerRequest, msg::kStatusRequest);
    return 0;
  }
  if (model.pausesBetweenSteps) clock_.sleepMs(1000);
  const ModelTraits& player = traits();
  // The form is chosen by trait or by date. An empty playerDate reads as 0 and so counts as before
  // any positive limit.
  const bool variableForm = player.variableStatus ||
                            (player.variableStatusBeforeDate != 0 &&
                             leadingNumber(process_.playerDate) < player.variableStatusBeforeDate);
  // Filled completely before anything is copied to the engine, so a failed read leaves the earlier
  // status in place.
  StatusReply status;
  if (!(variableForm ? readVariableStatus(*this, status) : readFixedStatus(*this, status)))
    return 0;
  process_.playerMode = status.mode;
  process_.playerOrder = status.order;
  process_.playerVolume = status.volume;
  // The first flag tells of absence, so it is inverted: flags of 0x12 give cardPresent false,
  // cardUnusable false and WriteProtected true.
  process_.cardPresent = (status.flags & kCardAbsentFlag) == 0;
  process_.cardUnusable = (status.flags & kCardUnusableFlag) != 0;
  WriteProtected = (status.flags & kWriteProtectedFlag) != 0;
  process_.eccMode = status.ecc;
  process_.playerFileName = status.fileName;
  return 1;
}

// Questions the player only through a docking station; otherwise it succeeds without sending
// anything. A stop request ends it with the same error as a failed send.
int PlayerEngine::base_CheckPlayer() {
  ReportProgress(msg::kGettingStatus);
  if (!DockingStation) return 1;
  clock_.sleepMs(500);
  if (StopRequested || !SendBytes(kDockInterrogation, sizeof kDockInterrogation)) {
    ReportError(err::kPlayerRequest, msg::kStatusRequest);
    return 0;
  }
  clock_.sleepMs(100);
  uint8_t reply[6];
  if (!ReceiveBytes(reply, sizeof reply)) {
    ReportError(err::kPlayerReply, msg::kStatusReply);
    return 0;
  }
  if (reply[3] == kFrameColon && reply[5] == kFrameEnd) return 1;
  ReportError(err::kInvalidStatus, msg::kInvalidStatus);
  return 0;
}

int PlayerEngine::base_SetVolumeLabel(int memory, const std::string& label) {
  // The frame's length field counts the label and five more bytes in 16 bits.
  if (label.size() > 0xFFFF - 5) {
    ReportError(err::kCannotProcess, msg::kCannotProcess);
    return 0;
  }
  Frame frame;
  frame.add(uint8_t{0x90}).add(uint8_t{0x16}).add(memoryByte(memory)).add(label);
  const std::vector<uint8_t>& bytes = frame.bytes();
  ReportProgress(msg::kSetVolumeLabel);
  ApplyTimeout(WriteTimeout);
  if (!SendBytes(bytes.data(), bytes.size())) {
    ReportError(err::kCannotConnect, msg::kUnableToConnect);
    return 0;
  }
  if (traits().replyPauseMs) clock_.sleepMs(traits().replyPauseMs);
  uint8_t reply[kStandardAckLength];
  if (!ReceiveBytes(reply, sizeof reply)) {
    ReportError(err::kNoAck, msg::kCannotReceiveAck);
    return 0;
  }
  // The header is checked before byte 5 is read as the result, so that stray bytes are not taken
  // for an answer.
  if (!hasReplyHeader(reply, sizeof reply)) {
    ReportError(err::kIllegalAck, msg::kIllegalAck);
    return 0;
  }
  if (reply[5] != 0) {
    ReportError(err::kCannotProcess, msg::kCannotProcess);
    return 0;
  }
  return 1;
}

// Sends the local time of clock_ to the player. A model without setsClock gives 0 with no error
// reported, so the result alone does not tell a caller why nothing was set.
int PlayerEngine::base_SetDateTime() {
  if (!model.setsClock) return 0;
  const CalendarTime now = clock_.localTime();
  uint8_t frame[15] = {'#', 0x00, 0x0C, ':', 0xE2, 0x00};
  putBe16(frame + 6, static_cast<uint16_t>(now.year));
  frame[8] = static_cast<uint8_t>(now.month);
  frame[9] = static_cast<uint8_t>(now.dayOfWeek);
  frame[10] = static_cast<uint8_t>(now.day);
  frame[11] = static_cast<uint8_t>(now.hour);
  frame[12] = static_cast<uint8_t>(now.minute);
  frame[13] = static_cast<uint8_t>(now.second);
  frame[14] = kFrameEnd;
  ReportProgress(msg::kSetDateTime);
  TransferState& t = link_.transfer;
  // Meant for this one send, so it is cleared on both ways out; left set, it would carry over into
  // later transfers.
  t.usbLargePackets = traits().link.usbLargePackets;
  if (StopRequested || !SendBytes(frame, sizeof frame)) {
    t.usbLargePackets = false;
    ReportError(err::kDateTime, msg::kDateTimeSend);
    return 0;
  }
  t.usbLargePackets = false;
  uint8_t reply[6];
  if (!ReceiveBytes(reply, sizeof reply)) {
    ReportError(err::kDateTime, msg::kLptNotStable);
    return 0;
  }
  if (reply[4] > 1) {
    ReportError(err::kDateTime, msg::kDateTimeSend);
    return 0;
  }
  ReportProgress(msg::kReady);
  return 1;
}

// Sends one key with the low byte of its parameter, then reads a nine-byte reply and a text of the
// length given there. A failed send returns 0 without a report here, while later failures report
// the port error. value and length are set before the text arrives, so after a 0 they may already
// be new while text is still the old one.
int PlayerEngine::base_SendKey(uint16_t key, uint16_t parameter, uint16_t& value, std::string& text,
                               int32_t& length) {
  uint8_t frame[10] = {'#', 0x00, 0x07, ':', 0x92, 0x10};
  putBe16(frame + 6, key);
  frame[8] = static_cast<uint8_t>(parameter);
  frame[9] = kFrameEnd;
  ReportProgress(msg::kSendingKey);
  if (!SendBytes(frame, sizeof frame)) return 0;
  uint8_t reply[9];
  if (ReceiveBytes(reply, sizeof reply) && reply[4] == 0) {
    value = reply[5];
    length = getBe16(reply + 6);
    std::vector<uint8_t> received(static_cast<size_t>(length));
    if (ReceiveBytes(received.data(), received.size())) {
      text.assign(received.begin(), received.end());
      return 1;
    }
  }
  ReportError(err::kPortNotStable, msg::kLptNotStable);
  return 0;
}

// One font registration: the file's size checked, the announcement the player acknowledges,
// the file in chunks as one USB stream run, and the wait until the player has taken it.
class FontRegistration : EngineOperation {
 public:
  FontRegistration(PlayerEngine& engine, const std::string& file, int fontCode)
      : EngineOperation(engine), t_(engine.link_.transfer), file_(file), fontCode_(fontCode) {}

  // The steps build on each other: measure() sets the size that announce() sends, and announce()
  // rewinds the file that sendFont() then reads. The first failing step ends the run.
  int run() {
    if (!font_.file) {
      e_.ReportErrorText(err::kOpenFile, file_);
      return 0;
    }
    if (!measure() || !announce() || !sendFont()) return 0;
    if (e_.LinkKind == kLinkUsb && t_.usbStreamMode && t_.usbStreamState != 0 && !awaitEnd())
      return 0;
    t_.usbCommandPhase = true;
    return 1;
  }

 private:
  bool measure() {
    std::fseek(font_.file, 0, SEEK_END);
    const long end = std::ftell(font_.file);
    if (end < 0) {
      e_.ReportErrorText(err::kOpenFile, file_);
      return false;
    }
    if (end == 0) return fail(err::kEmptyFile, msg::kEmptyFile);
    // The frame carries the size in 32 bits.
    if (static_cast<unsigned long>(end) > 0xFFFFFFFFul)
      return fail(err::kCannotProcess, msg::kCannotProcess);
    size_ = static_cast<uint32_t>(end);
    return true;
  }

  bool announce() {
    uint8_t frame[12] = {'#', 0x00, 0x09, ':', 0x92, 0x12, static_cast<uint8_t>(fontCode_)};
    putBe32(frame + 7, size_);
    frame[11] = kFrameEnd;
    e_.ApplyTimeout(e_.WriteTimeout);
    if (!e_.SendBytes(frame, sizeof frame)) return fail(err::kNoAck, msg::kCannotReceiveAck);
    if (pauses()) pause(64);
    // measure() left the file at its end; without this sendFont() would find nothing to read.
    std::fseek(font_.file, 0, SEEK_SET);
    uint8_t reply[6];
    if (!e_.ReceiveBytes(reply, sizeof reply) || reply[4] != 0)
      return fail(err::kIllegalAck, msg::kIllegalAck);
    return true;
  }

  bool sendFont() {
    const uint32_t start = e_.clock_.nowMs();
    t_.usbStreamState = 1;
    uint32_t sent = 0;
    double rate = 0;
    uint8_t chunk[kFontChunk];
    size_t got;
    while ((got = std::fread(chunk, 1, sizeof chunk, font_.file)) > 0) {
      if (!e_.SendBytes(chunk, got)) return fail(err::kNoAck, msg::kCannotReceiveAck);
      const uint32_t elapsed = e_.clock_.nowMs() - start;
      // Bits per millisecond, which is kilobits per second: 64000 bytes in 500 ms give 1024. The
      // product is formed in 64 bits because 8 * sent outgrows 32 bits from 512 MiB on, and the
      // test keeps a zero out of the division.
      if (elapsed > 1) rate = static_cast<double>(8ull * sent / elapsed);
      if (e_.sink_) e_.sink_->onSent(sent, size_, rate);
      sent += static_cast<uint32_t>(got);
    }
    return true;
  }

  // False when a poll call failed.
  bool awaitEnd() {
    uint32_t wait = 0;
    for (int poll = 0; poll < 256; ++poll) {
      bool callOk = false;
      const bool done = e_.usb_.usbPoll(callOk);
      if (!callOk) return false;
      if (done) break;
      // The extra wait on top of usbIbg runs 0, 1, 2, 4 and so on up to 64, then stays there. The
      // loop is bounded at 256 polls, and using them all up leaves it the same way as a finished
      // transfer.
      pause(t_.usbIbg + wait);
      wait = wait == 0 ? 1 : std::min<uint32_t>(wait * 2, 64);
    }
    t_.usbStreamState = 0;
    return true;
  }

  TransferState& t_;
  const std::string& file_;
  const int fontCode_;
  // Opened from file_, so it has to be declared after it. Binary mode keeps the measured size
  // equal to the bytes read.
  FileCloser font_{std::fopen(file_.c_str(), "rb")};
  uint32_t size_ = 0;
};

int PlayerEngine::base_RegisterSystemFont(const std::string& file, int fontCode) {
  return FontRegistration(*this, file, fontCode).run();
}

}  // namespace plyrlink
