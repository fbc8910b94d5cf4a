#include "LinkTransfer.h"

#include <algorithm>
#include <cstring>

#include "ErrorCodes.h"

namespace plyrlink {

namespace {
constexpr size_t kParallelWriteChunk = 2048;
constexpr size_t kParallelReadChunk = 1024;
constexpr size_t kSmallReadChunk = 64;
constexpr uint32_t kReadPauseMs = 300;
constexpr uint32_t kBulkCallGuardMs = 8000;
constexpr uint32_t kDirectionFailurePauseMs = 500;

uint32_t grow(uint32_t pause, uint32_t cap) {
  if (pause == 0) return 1;
  return pause < cap ? std::min(pause * 2, cap) : cap;
}

size_t roundUpToPackets(size_t length, size_t packet) {
  if (packet == 0) return length;
  size_t packets = std::max<size_t>(1, (length + packet - 1) / packet);
  return packets * packet;
}
}  // namespace

LinkTransfer::LinkTransfer(LinkState& state, PortAccess& port, UsbAccess& usb, Clock& clock,
                           LinkHost& host)
    : state_(state), t_(state.transfer), port_(port), usb_(usb), clock_(clock), host_(host) {}

void LinkTransfer::pauseMs(uint32_t ms) {
  if (ms) clock_.sleepMs(ms);
}

bool LinkTransfer::inStreamRun() const { return t_.usbStreamMode && t_.usbStreamState == 3; }

uint32_t LinkTransfer::modelPause() const { return host_.linkModelTraits().timeoutPauseMs; }

void LinkTransfer::applyTimeout(uint32_t ms) {
  t_.currentTimeout = ms;
  const uint32_t pause = modelPause();
  clock_.sleepMs(pause);
  port_.setTransportTimeout(ms);
  clock_.sleepMs(pause);
}

int LinkTransfer::ensureForward() {
  if (host_.usbLink()) return 1;
  if (!port_.isOpen()) return 0;
  if (port_.toForward(host_.portHandle()) != kPortOk) {
    host_.reportError(err::kDirection, msg::kDirectionFailure);
    return 0;
  }
  return 1;
}

// Announces a USB transfer, retrying with growing pauses until the player takes it, the
// deadline has passed after enough attempts, or too many calls made no progress.
bool LinkTransfer::announce(uint32_t code, uint16_t sequence, uint32_t attemptLimit,
                            const Deadline& deadline, uint32_t& noProgress, uint32_t& pause) {
  uint32_t attempts = 0;
  for (;;) {
    bool callOk = false;
    if (usb_.usbRequest(code, sequence, callOk)) return true;
    if (!callOk && ++noProgress >= t_.zeroProgressLimit) return false;
    pauseMs(pause + t_.usbIcg);
    pause = grow(pause, 64);
    if (++attempts >= attemptLimit && deadline.passed()) return false;
    if (host_.stopRequested()) return false;
  }
}

int LinkTransfer::sendBytes(const uint8_t* data, size_t length) {
  if (length == 0) return 1;
  const bool usb = host_.usbLink();
  if (!usb && !port_.isOpen()) return 0;
  const Deadline deadline(clock_, t_.currentTimeout);
  const LinkModelTraits model = host_.linkModelTraits();
  uint32_t noProgress = 0;
  uint32_t pause = t_.usbCommandPhase ? 1 : 0;
  size_t transferSize = length;

  if (usb && !inStreamRun()) {
    state_.usb.requestRetryIndex = 0;
    uint32_t code;
    uint16_t sequence;
    if (t_.usbCommandPhase) {
      const bool large = model.usbLargePackets && t_.usbLargePackets;
      code = large ? kUsbLargeWrite : kUsbCommandWrite;
      t_.usbPacketSize = large ? 1024 : 64;
      sequence = t_.commandSequence;
    } else {
      code = kUsbDataWrite;
      sequence = t_.dataSequence;
    }
    if (!t_.usbFixedPackets) t_.usbPacketSize = static_cast<uint32_t>(length);
    if (!announce(code, sequence, t_.currentTimeout / 32 + 3, deadline, noProgress, pause))
      return 0;
    transferSize = roundUpToPackets(length, t_.usbPacketSize);
    if (t_.usbStreamState == 1) t_.usbStreamState = 3;
  }

  size_t written = 0;
  noProgress = 0;
  if (usb) {
    packetBuffer_.assign(transferSize, 0);
    std::memcpy(packetBuffer_.data(), data, length);
  }
  while (written < length) {
    bool progress = false;
    size_t moved = 0;
    if (usb) {
      const size_t from = model.usbWholeBuffer ? 0 : std::min(written, transferSize);
      const size_t handed = transferSize - from;
      bool callOk = false;
      moved = usb_.usbPipeWrite(packetBuffer_.data() + from, handed, callOk);
      if (!model.usbWholeBuffer) t_.usbPacketSize = static_cast<uint32_t>(handed);
      pauseMs(t_.usbIbg + pause);
      pause = grow(pause, 32);
      // A call that moved nothing is no progress either; otherwise it could spin for ever.
      progress = callOk && moved > 0;
    } else {
      const size_t chunk = std::min(kParallelWriteChunk, length - written);
      const int result = port_.parallelWrite(host_.portHandle(), data + written, chunk, moved);
      if (result == kPortForwardFailed) {
        host_.reportError(err::kDirection, msg::kDirectionFailure);
        clock_.sleepMs(kDirectionFailurePauseMs);
        return 0;
      }
      if (result == kPortNegotiationFailed) {
        host_.reportError(err::kNegotiation, msg::kNegotiationFailure);
        break;
      }
      if (result != kPortOk) return 0;
    }
    written += moved;
    if (host_.stopRequested()) return 0;
    if (!progress && ++noProgress >= t_.zeroProgressLimit) return 0;
  }

  if (usb && !(t_.usbStreamMode && t_.usbStreamState != 0)) {
    state_.usb.requestRetryIndex = 0;
    pause = t_.usbCommandPhase ? 1 : 0;
    uint32_t polls = 0;
    for (;;) {
      bool callOk = false;
      const bool done = usb_.usbPoll(callOk);
      pauseMs(t_.usbIbg + pause);
      if (done) break;
      if (host_.stopRequested()) return 0;
      if (!callOk && ++noProgress >= t_.zeroProgressLimit) return 0;
      pause = grow(pause, 64);
      if (++polls >= t_.currentTimeout / 32 + 3 && deadline.passed()) return 0;
    }
  }

  if (t_.usbCommandPhase)
    ++t_.commandSequence;
  else
    ++t_.dataSequence;
  if (written < length) {
    host_.closeLink();
    return 0;
  }
  return 1;
}

int LinkTransfer::receiveBytes(uint8_t* buffer, size_t length) {
  return receive(buffer, length, false);
}

int LinkTransfer::receiveBulkBytes(uint8_t* buffer, size_t length) {
  return receive(buffer, length, true);
}

int LinkTransfer::receive(uint8_t* buffer, size_t length, bool bulk) {
  if (length == 0) return 1;
  const bool usb = host_.usbLink();
  if (!usb && !port_.isOpen()) return 0;
  const Deadline deadline(clock_, t_.currentTimeout);
  const LinkModelTraits model = host_.linkModelTraits();
  const uint32_t announceLimit = t_.currentTimeout / 32 + 4;
  const uint32_t pollLimit = t_.currentTimeout / model.usbPollStepMs + 4;
  uint32_t noProgress = 0;
  size_t transferSize = length;

  if (usb && !inStreamRun()) {
    state_.usb.requestRetryIndex = 0;
    uint32_t pause = t_.usbCommandPhase ? 1 : 0;
    if (!announce(kUsbRead, t_.readSequence, announceLimit, deadline, noProgress, pause)) return 0;
    if (t_.usbFixedPackets) {
      if (t_.usbCommandPhase) t_.usbPacketSize = 64;
      transferSize = roundUpToPackets(length, t_.usbPacketSize);
    } else {
      t_.usbPacketSize = static_cast<uint32_t>(length);
    }
    if (t_.usbStreamState == 1) t_.usbStreamState = 3;
  }

  size_t received = 0;
  noProgress = 0;
  const size_t target = usb ? transferSize : length;
  if (usb) packetBuffer_.resize(transferSize);
  while (received < target) {
    bool progress = false;
    size_t moved = 0;
    if (usb) {
      if (state_.usb.requestRetryIndex != 0) pauseMs(t_.usbIbg);
      const size_t asked = model.usbWholeBuffer ? transferSize : transferSize - received;
      bool callOk = false;
      moved = usb_.usbPipeRead(packetBuffer_.data(), asked, callOk);
      if (!model.usbWholeBuffer) t_.usbPacketSize = static_cast<uint32_t>(asked);
      const size_t wanted = length - std::min(received, length);
      std::memcpy(buffer + (length - wanted), packetBuffer_.data(), std::min(moved, wanted));
      progress = callOk && moved > 0;
    } else {
      size_t chunk = length - received;
      if (!bulk) {
        clock_.sleepMs(kReadPauseMs);
        chunk = std::min(chunk, model.smallParallelReads ? kSmallReadChunk : kParallelReadChunk);
      }
      const Deadline call(clock_, kBulkCallGuardMs);
      const int result = port_.parallelRead(host_.portHandle(), buffer + received, chunk, moved);
      if (bulk && call.elapsed() > kBulkCallGuardMs) return 0;
      if (result == kPortNegotiationFailed) {
        host_.reportError(err::kNegotiation, msg::kNegotiationFailure);
        clock_.sleepMs(kDirectionFailurePauseMs);
      } else if (result == kPortDirectionFailed) {
        host_.reportError(err::kDirection, msg::kDirectionFailure);
        clock_.sleepMs(kDirectionFailurePauseMs);
      }
    }
    received += moved;
    if (host_.stopRequested()) return 0;
    if (!progress && ++noProgress >= t_.zeroProgressLimit) return 0;
  }

  if (usb && !(t_.usbStreamMode && t_.usbStreamState != 0)) {
    state_.usb.requestRetryIndex = 0;
    uint32_t pause = t_.usbCommandPhase ? 1 : 0;
    uint32_t polls = 0;
    for (;;) {
      pauseMs(t_.usbIbg + pause);
      pause = grow(pause, 32);
      bool callOk = false;
      const bool done = usb_.usbPoll(callOk);
      ++polls;
      if (done) break;
      if (host_.stopRequested()) return 0;
      if (!callOk) return 0;
      if ((polls > pollLimit || polls >= announceLimit) && deadline.passed()) return 0;
    }
  }
  ++t_.readSequence;
  return 1;
}

}  // namespace plyrlink
