// Opening and closing the link, and identifying the player and its docking station.

#include <cstdio>
#include <cstring>

#include "PlayerEngine.h"
#include "TrimBlanks.h"
#include "link/ErrorCodes.h"

namespace plyrlink {

namespace {
constexpr int kUsbOpenAttempts = 10;
constexpr int kIdentifyAttempts = 3;
constexpr size_t kPlayerInfoLength = 37;
constexpr size_t kStationInfoLength = 34;
constexpr uint8_t kIdentifyFrame[] = {'#', 0x00, 0x03, ':', 'Y', '.'};
constexpr uint8_t kStationRequest[] = {':', 'Y', '.'};

// A blank-padded text field of a reply; like the player's own strings it ends at a zero byte.
std::string field(const uint8_t* reply, size_t offset, size_t size) {
  // The string's own terminator bounds strlen, so a field without a zero byte keeps its full size.
  // With one it is cut there: 'Q', 'X', 0, 'A' becomes "QX".
  std::string text(reinterpret_cast<const char*>(reply + offset), size);
  text.resize(std::strlen(text.c_str()));
  return text;
}

// A field that is blank after trimming leaves target alone, so an empty answer does not erase what
// an earlier reply gave.
void keepIfNotEmpty(std::string& target, std::string value) {
  TrimBlanks(value);
  if (!value.empty()) target = std::move(value);
}
}  // namespace

// Resets the state, opens the link, then identifies the player unless m_ignoreVersion is set.
// Returns 1 when connected, 0 otherwise. A failed identification has already closed the link
// through base_Disconnect.
int PlayerEngine::base_Connect() {
  // A stream keeps its link in the data phase between its writes; the connect its owner makes
  // before the close finds it open and leaves it so.
  if (StreamOpen && Connected) return 1;
  resetForConnect();
  if (!(LinkKind == kLinkUsb ? openUsbLink() : openParallelLink())) return 0;
  // Must be set before identification, because base_Disconnect picks the way to close by
  // OpenLinkKind and not by LinkKind.
  OpenLinkKind = LinkKind;
  if (!m_ignoreVersion && !identifyOnConnect()) return 0;
  Quiet = 0;
  if (sink_) sink_->onConnected();
  Connected = 1;
  return 1;
}

// Puts transfer state, port and flags back to their starting values before a link is opened.
// Values that depend on the model, such as StopPause, are only defaults here; applyModelTable
// replaces them after identification.
void PlayerEngine::resetForConnect() {
  TransferState& t = link_.transfer;
  t.currentTimeout = 2000;
  // While a stream is open the staging buffers may hold its unfinished data, so their fill counts
  // are kept.
  if (!StreamOpen) {
    staging.blockFill = 0;
    staging.eccSectorFill = 0;
  }
  port_.setPortMode(LinkKind);
  port_.setDelayedByte(true);
  if (LptNumber == 0) LptNumber = 1;
  process_.transferUnderWay = false;
  ReportProgress(msg::kConnecting);

  StopPause = 10;
  Connected = 0;
  StopRequested = 0;
  process_.ecpSelected = LinkKind == kLinkEcp;
  t.usbCommandPhase = true;
  t.usbLargePackets = false;
  t.usbPacketSize = 64;
  t.commandSequence = t.dataSequence = t.readSequence = 0;
  t.usbStreamState = 0;
}

// Asks only for versions not yet known, so a reconnect with both stored sends nothing. The player
// comes first because its model decides DockingStation, which the second half tests.
int PlayerEngine::identifyOnConnect() {
  if (process_.playerVersion.empty()) {
    Quiet = 1;
    const int identified = base_Identify();
    Quiet = 0;
    if (!identified) {
      // Close what was opened, so the next connect starts from a closed link.
      base_Disconnect();
      // base_Disconnect tells the sink itself only when it closes a parallel port, so a USB link
      // is announced here.
      if (OpenLinkKind == kLinkUsb && sink_) sink_->onDisconnected();
      ReportError(err::kPlayerRequest, msg::kPlayerRequest);
      return 0;
    }
    // base_Identify can succeed without a version: the reply field may be blank, or
    // autoDetectProbe may have skipped the exchange.
    if (process_.playerVersion.empty()) {
      base_Disconnect();
      ReportError(err::kPlayerRequest, msg::kPlayerRequest);
      if (sink_) sink_->onDisconnected();
      return 0;
    }
    if (model.pausesBetweenSteps) clock_.sleepMs(3000);
  }
  if (DockingStation && process_.stationVersion.empty()) {
    stationRequest();
    // The stored version is tested rather than the return value, since stationRequest also returns
    // 1 for a reply whose version field is blank.
    if (process_.stationVersion.empty()) {
      base_Disconnect();
      ReportError(err::kStationRequest, msg::kStationRequest);
      return 0;
    }
    if (model.pausesBetweenSteps) clock_.sleepMs(3000);
  }
  return 1;
}

int PlayerEngine::openUsbLink() {
  for (int attempt = 0; attempt < kUsbOpenAttempts; ++attempt) {
    bool found = false;
    if (usb_.openUsbDevice(found)) return 1;
    // Only a device that is present but does not open is worth another attempt; with none found
    // the loop ends at once.
    if (!found) break;
    base_Disconnect();
    usb_.closeUsbDevice();
    if (StopRequested) break;
    clock_.sleepMs(1000);
    if (StopRequested) break;
  }
  ReportError(err::kPlayerRequest, msg::kPlayerRequest);
  return 0;
}

int PlayerEngine::openParallelLink() {
  // Large enough for any int: "LPT" plus at most 11 characters and the terminator is 15 bytes.
  char portName[16];
  std::snprintf(portName, sizeof portName, "LPT%d", LptNumber);
  int error = -1;  // no error number
  PortId handle = kInvalidPort;
  if (LinkKind == kLinkEcp) handle = port_.openParallelPort(portName, LptNumber, true, error);
  // The plain open serves the other parallel kinds and is also the fallback when the ECP open
  // fails. If both fail, this later attempt is the one reported.
  if (handle == kInvalidPort) handle = port_.openParallelPort(portName, LptNumber, false, error);
  if (handle == kInvalidPort) {
    reportOpenError(error);
    if (sink_) sink_->onDisconnected();
    Connected = 0;
    return 0;
  }
  // Stored before the direction change, because base_Disconnect takes the handle from PortHandle
  // when that change fails.
  PortHandle = handle;
  if (port_.toForward(handle) != kPortOk) {
    ReportError(err::kDirection, msg::kDirectionFailure);
    base_Disconnect();
    return 0;
  }
  return 1;
}

void PlayerEngine::reportOpenError(int error) {
  struct OpenErrorReport {
    int error, code, message;
  };
  static constexpr OpenErrorReport kReports[] = {
      {2, 58, msg::kPortBusy},           {3, 59, msg::kUnableAcquirePort},
      {5, 37, msg::kNoHandle},           {6, 38, msg::kNoMessage},
      {7, 12, msg::kDmaError},           {8, 10, msg::kNeedsEcpOrBidirectional},
      {9, 42, msg::kNegotiationFailure}, {10, 54, msg::kTerminationFailure},
      {13, 5, msg::kCannotProcess},
  };
  // Error 5, for example, is reported as code 37 with kNoHandle. A number without a row, such as
  // the initial -1, falls through to the general report below.
  for (const OpenErrorReport& r : kReports) {
    if (r.error == error) {
      ReportError(r.code, r.message);
      return;
    }
  }
  ReportError(err::kPortNotStable, msg::kPortNotStable);
}

// Closes whichever link is open and completes a pending stop. StopRequested has to stay set until
// the end, since the USB abort at the top depends on it.
void PlayerEngine::base_Disconnect() {
  if (StopRequested && model.abortsUsbOnStop) usb_.usbAbort();
  staging.block.clear();
  // clear alone keeps the capacity; shrink_to_fit asks for the memory to be given back.
  staging.block.shrink_to_fit();
  staging.eccSector.clear();
  staging.eccSector.shrink_to_fit();
  if (OpenLinkKind == kLinkUsb) {
    usb_.usbFlush();
    usb_.closeUsbDevice();
  } else if (PortHandle != kInvalidPort) {
    const uint32_t pause = traits().link.timeoutPauseMs;
    link_.transfer.currentTimeout = 100;
    clock_.sleepMs(pause);
    port_.setTransportTimeout(100);
    clock_.sleepMs(pause);
    // The handle is forgotten only after a successful close, so a later disconnect can try again.
    if (port_.closeParallelPort(PortHandle) == kPortOk) PortHandle = kInvalidPort;
    if (model.pausesBetweenSteps) clock_.sleepMs(500);
    if (sink_) sink_->onDisconnected();
  }
  if (StopRequested) {
    StopRequested = 0;
    reportAlways(msg::kStopping);
    clock_.sleepMs(StopPause);
    reportAlways(msg::kStopped);
  }
  Connected = 0;
  if (traits().disconnectSettleMs) clock_.sleepMs(traits().disconnectSettleMs);
}

int PlayerEngine::base_Identify() {
  // Set for the query, while the model may still be unknown; applyModelTable then puts in the
  // model's own value.
  link_.transfer.usbFixedPackets = true;
  if (!process_.autoDetectProbe) {
    uint8_t reply[kPlayerInfoLength];
    bool answered = false;
    for (int attempt = 1; attempt <= kIdentifyAttempts && !answered; ++attempt) {
      // The code tells how far the last attempt got: kPlayerRequest when nothing was sent,
      // kPlayerReply when the send worked but no reply came. Only the third failure is reported.
      int code = err::kPlayerRequest;
      int message = msg::kPlayerRequest;
      if (!StopRequested && SendBytes(kIdentifyFrame, sizeof kIdentifyFrame)) {
        if (model.pausesBetweenSteps) clock_.sleepMs(256);
        if (traits().identifyPauseMs) clock_.sleepMs(traits().identifyPauseMs);
        if (model.pausesBetweenSteps) clock_.sleepMs(100);
        if (ReceiveBytes(reply, sizeof reply)) {
          answered = true;
          break;
        }
        code = err::kPlayerReply;
        message = msg::kPlayerReply;
      }
      if (model.pausesBetweenSteps) clock_.sleepMs(1000);
      if (attempt == kIdentifyAttempts) {
        ReportError(code, message);
        return 0;
      }
    }
    // The fields lie back to back: version in bytes 4 to 14, date in 15 to 22, model in 23 to 35.
    keepIfNotEmpty(process_.playerVersion, field(reply, 4, 11));
    keepIfNotEmpty(process_.playerDate, field(reply, 15, 8));
    keepIfNotEmpty(process_.playerModel, field(reply, 23, 13));
  }
  applyModelTable();
  return 1;
}

// Needs process_.playerModel to be filled in first, and carries the model's traits into the
// transfer state, the port and the public settings. DelayedByte is only ever switched on here; a
// model that does not need it leaves the current value.
void PlayerEngine::applyModelTable() {
  model = traitsOnLink(process_.playerModel, LinkKind);
  if (model.needsDelayedByte) DelayedByte = 1;
  DockingStation = model.hasDockingStation;
  TransferState& t = link_.transfer;
  t.usbFixedPackets = model.usbFixedPackets;
  t.usbStreamMode = model.usbStreamMode;
  t.zeroProgressLimit = model.zeroProgressLimit;
  StopPause = model.stopPauseMs;
  port_.setPortModel(model.setsPortModelSwitch);
}

std::string PlayerEngine::base_GetPlayerVersion() {
  return base_Identify() ? process_.playerVersion : std::string();
}

// A failed request still returns the version stored earlier, if any, whereas base_GetPlayerVersion
// returns an empty string on failure.
std::string PlayerEngine::base_GetStationVersion() {
  stationRequest();
  return process_.stationVersion;
}

// Makes up to three attempts and returns 1 at the first full reply, even if its fields are blank.
// Only the last failure is reported, as in base_Identify.
int PlayerEngine::stationRequest() {
  uint8_t reply[kStationInfoLength];
  for (int attempt = 1; attempt <= kIdentifyAttempts; ++attempt) {
    int code = err::kStationRequest;
    int message = msg::kStationRequest;
    if (!StopRequested && SendBytes(kStationRequest, sizeof kStationRequest)) {
      if (ReceiveBytes(reply, sizeof reply)) {
        keepIfNotEmpty(process_.stationVersion, field(reply, 1, 11));
        keepIfNotEmpty(process_.stationDate, field(reply, 12, 8));
        keepIfNotEmpty(process_.stationModel, field(reply, 20, 13));
        return 1;
      }
      code = err::kStationReply;
      message = msg::kStationReply;
    }
    if (model.pausesBetweenSteps) clock_.sleepMs(3000);
    if (attempt == kIdentifyAttempts) ReportError(code, message);
  }
  return 0;
}

}  // namespace plyrlink
