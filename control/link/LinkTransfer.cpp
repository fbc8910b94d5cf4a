/*
 * Moves runs of bytes to and from the player over USB or the parallel port, whichever the host
 * says is linked. A USB transfer is announced with a sequence number, moved in whole packets and
 * then polled until the player reports it done; the parallel port has only the middle step. An
 * Exchange carries deadline and failure count through one transfer, while packet size, sequence
 * numbers and stream state live in the shared TransferState and outlast it. Inside a stream run,
 * announcement and polls are left out. Sends and receives return 1 for success and 0 for failure.
 */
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

// Lifts a zero pause to 1, since doubling would leave it at zero. With a cap of 64 it runs 0, 1,
// 2, 4 and so on to 64; a pause above the cap drops to it.
uint32_t grow(uint32_t pause, uint32_t cap) {
  if (pause == 0) return 1;
  return pause < cap ? std::min(pause * 2, cap) : cap;
}

// With 64-byte packets, 100 bytes become 128 and 64 stay 64. A length of 0 still takes one packet,
// and a packet size of 0 means no rounding.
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

// The new value also governs later transfers, whose deadline and attempt limits come from
// currentTimeout. The pause is slept twice, so with the default of 200 ms a change takes at least
// 400 ms.
void LinkTransfer::applyTimeout(uint32_t ms) {
  t_.currentTimeout = ms;
  const uint32_t pause = modelPause();
  clock_.sleepMs(pause);
  port_.setTransportTimeout(ms);
  clock_.sleepMs(pause);
}

// A closed port gives 0 without a report, while a failed turn is reported first. USB has no
// direction to turn and succeeds at once.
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
    // Only failed calls count towards this limit; a call that went through but was not accepted is
    // just tried again.
    if (!callOk && ++noProgress >= t_.zeroProgressLimit) return false;
    pauseMs(pause + t_.usbIcg);
    pause = grow(pause, 64);
    // Both conditions must hold, so slow calls get their full number of attempts even after the
    // deadline. For a write with a time-out of 2000 ms that number is 2000 / 32 + 3 = 65.
    if (++attempts >= attemptLimit && deadline.passed()) return false;
    if (host_.stopRequested()) return false;
  }
}

LinkTransfer::Exchange::Exchange(Clock& clock, uint32_t timeoutMs, const LinkModelTraits& traits,
                                 size_t length)
    : deadline(clock, timeoutMs), model(traits), transferSize(length) {}

// An empty send succeeds even with no port open. The phase decides which sequence number moves on,
// and a failed send keeps its number unless it was cut short by a failed negotiation.
int LinkTransfer::sendBytes(const uint8_t* data, size_t length) {
  if (length == 0) return 1;
  const bool usb = host_.usbLink();
  if (!usb && !port_.isOpen()) return 0;
  Exchange x(clock_, t_.currentTimeout, host_.linkModelTraits(), length);
  x.pause = t_.usbCommandPhase ? 1 : 0;
  if (usb && !inStreamRun() && !announceWrite(x, length)) return 0;
  size_t written = 0;
  if (!writeData(x, data, length, written)) return 0;
  if (usb && !(t_.usbStreamMode && t_.usbStreamState != 0) && !awaitWriteCompletion(x)) return 0;
  if (t_.usbCommandPhase)
    ++t_.commandSequence;
  else
    ++t_.dataSequence;
  // Bytes are left over here only after a failed parallel-port negotiation, for which writeData
  // leaves its loop early but still returns true.
  if (written < length) {
    host_.closeLink();
    return 0;
  }
  return 1;
}

bool LinkTransfer::announceWrite(Exchange& x, size_t length) {
  state_.usb.requestRetryIndex = 0;
  uint32_t code;
  uint16_t sequence;
  if (t_.usbCommandPhase) {
    const bool large = x.model.usbLargePackets && t_.usbLargePackets;
    code = large ? kUsbLargeWrite : kUsbCommandWrite;
    t_.usbPacketSize = large ? 1024 : 64;
    sequence = t_.commandSequence;
  } else {
    code = kUsbDataWrite;
    sequence = t_.dataSequence;
  }
  // Without fixed packets the whole transfer counts as one packet, so the rounding below adds no
  // padding.
  if (!t_.usbFixedPackets) t_.usbPacketSize = static_cast<uint32_t>(length);
  // x.pause is passed by reference and grows with each retry, so a player slow to accept also gets
  // longer pauses between the writes that follow.
  if (!announce(code, sequence, t_.currentTimeout / 32 + 3, x.deadline, x.noProgress, x.pause))
    return false;
  x.transferSize = roundUpToPackets(length, t_.usbPacketSize);
  // The first accepted announcement turns a starting run into a running one; in stream mode later
  // transfers then go unannounced while the state stays 3.
  if (t_.usbStreamState == 1) t_.usbStreamState = 3;
  return true;
}

// False: the send ends at once. True with written short of length: the port's negotiation
// failed and the link is to be closed.
bool LinkTransfer::writeData(Exchange& x, const uint8_t* data, size_t length, size_t& written) {
  const bool usb = host_.usbLink();
  x.noProgress = 0;
  if (usb) {
    // Filling with zeros first makes the padding zero: for 100 bytes in a 128-byte transfer, the
    // last 28.
    packetBuffer_.assign(x.transferSize, 0);
    std::memcpy(packetBuffer_.data(), data, length);
  }
  // The loop ends at the caller's length, not at the padded size, so padding the device did not
  // take is not sent again.
  while (written < length) {
    bool progress = false;
    size_t moved = 0;
    if (usb) {
      moved = writeUsbOnce(x, written, progress);
    } else {
      const size_t chunk = std::min(kParallelWriteChunk, length - written);
      const PortStep step = writeParallelOnce(data + written, chunk, moved);
      if (step == PortStep::kFail) return false;
      if (step == PortStep::kCut) break;
    }
    written += moved;
    if (host_.stopRequested()) return false;
    if (!progress && ++x.noProgress >= t_.zeroProgressLimit) return false;
  }
  return true;
}

// With 64 of 128 bytes written, the next call hands over the last 64 and the packet size becomes
// 64; a player with usbWholeBuffer is handed all 128 again.
size_t LinkTransfer::writeUsbOnce(Exchange& x, size_t written, bool& progress) {
  const size_t from = x.model.usbWholeBuffer ? 0 : std::min(written, x.transferSize);
  const size_t handed = x.transferSize - from;
  bool callOk = false;
  const size_t moved = usb_.usbPipeWrite(packetBuffer_.data() + from, handed, callOk);
  if (!x.model.usbWholeBuffer) t_.usbPacketSize = static_cast<uint32_t>(handed);
  pauseMs(t_.usbIbg + x.pause);
  x.pause = grow(x.pause, 32);
  // A call that moved nothing is no progress either; otherwise it could spin for ever.
  progress = callOk && moved > 0;
  return moved;
}

// Turns the port's result into what writeData does next: kFail ends the send with 0, kCut leads
// sendBytes to close the link. Results other than the two named failures and kPortOk also fail,
// but without a report.
LinkTransfer::PortStep LinkTransfer::writeParallelOnce(const uint8_t* data, size_t chunk,
                                                       size_t& moved) {
  const int result = port_.parallelWrite(host_.portHandle(), data, chunk, moved);
  if (result == kPortForwardFailed) {
    host_.reportError(err::kDirection, msg::kDirectionFailure);
    clock_.sleepMs(kDirectionFailurePauseMs);
    return PortStep::kFail;
  }
  if (result == kPortNegotiationFailed) {
    host_.reportError(err::kNegotiation, msg::kNegotiationFailure);
    return PortStep::kCut;
  }
  return result == kPortOk ? PortStep::kGoOn : PortStep::kFail;
}

// The player confirms it has taken the whole USB transfer.
bool LinkTransfer::awaitWriteCompletion(Exchange& x) {
  state_.usb.requestRetryIndex = 0;
  uint32_t pause = t_.usbCommandPhase ? 1 : 0;
  uint32_t polls = 0;
  for (;;) {
    bool callOk = false;
    const bool done = usb_.usbPoll(callOk);
    // Comes before the result is looked at, so the gap is kept after the last poll too.
    pauseMs(t_.usbIbg + pause);
    if (done) return true;
    if (host_.stopRequested()) return false;
    // The count is not reset after the data step, so failed calls from there use up the same
    // limit.
    if (!callOk && ++x.noProgress >= t_.zeroProgressLimit) return false;
    pause = grow(pause, 64);
    if (++polls >= t_.currentTimeout / 32 + 3 && x.deadline.passed()) return false;
  }
}

int LinkTransfer::receiveBytes(uint8_t* buffer, size_t length) {
  return receive(buffer, length, false);
}

int LinkTransfer::receiveBulkBytes(uint8_t* buffer, size_t length) {
  return receive(buffer, length, true);
}

// The bulk flag matters only on the parallel port. The read number moves on after full success
// alone, so a failed read leaves it unchanged for the next announcement.
int LinkTransfer::receive(uint8_t* buffer, size_t length, bool bulk) {
  if (length == 0) return 1;
  const bool usb = host_.usbLink();
  if (!usb && !port_.isOpen()) return 0;
  Exchange x(clock_, t_.currentTimeout, host_.linkModelTraits(), length);
  const uint32_t announceLimit = t_.currentTimeout / 32 + 4;
  if (usb && !inStreamRun() && !announceRead(x, length, announceLimit)) return 0;
  if (!readData(x, buffer, length, bulk)) return 0;
  if (usb && !(t_.usbStreamMode && t_.usbStreamState != 0) &&
      !awaitReadCompletion(x, announceLimit))
    return 0;
  ++t_.readSequence;
  return 1;
}

bool LinkTransfer::announceRead(Exchange& x, size_t length, uint32_t announceLimit) {
  state_.usb.requestRetryIndex = 0;
  uint32_t pause = t_.usbCommandPhase ? 1 : 0;
  if (!announce(kUsbRead, t_.readSequence, announceLimit, x.deadline, x.noProgress, pause))
    return false;
  // An earlier transfer may have left another packet size behind, so the command phase goes back
  // to 64; the data phase rounds to whatever size is set. Without fixed packets, transferSize
  // stays at the exact length.
  if (t_.usbFixedPackets) {
    if (t_.usbCommandPhase) t_.usbPacketSize = 64;
    x.transferSize = roundUpToPackets(length, t_.usbPacketSize);
  } else {
    t_.usbPacketSize = static_cast<uint32_t>(length);
  }
  if (t_.usbStreamState == 1) t_.usbStreamState = 3;
  return true;
}

bool LinkTransfer::readData(Exchange& x, uint8_t* buffer, size_t length, bool bulk) {
  const bool usb = host_.usbLink();
  size_t received = 0;
  x.noProgress = 0;
  // On USB the padding has to be read as well, so the loop runs to the rounded size.
  const size_t target = usb ? x.transferSize : length;
  if (usb) packetBuffer_.resize(x.transferSize);
  while (received < target) {
    bool progress = false;
    size_t moved = 0;
    if (usb)
      moved = readUsbOnce(x, buffer, length, received, progress);
    else if (!readParallelOnce(x, buffer + received, length - received, bulk, moved))
      return false;
    received += moved;
    if (host_.stopRequested()) return false;
    if (!progress && ++x.noProgress >= t_.zeroProgressLimit) return false;
  }
  return true;
}

// One USB read into the packet buffer; what belongs to the caller's length is copied on.
size_t LinkTransfer::readUsbOnce(Exchange& x, uint8_t* buffer, size_t length, size_t received,
                                 bool& progress) {
  if (state_.usb.requestRetryIndex != 0) pauseMs(t_.usbIbg);
  const size_t asked = x.model.usbWholeBuffer ? x.transferSize : x.transferSize - received;
  bool callOk = false;
  const size_t moved = usb_.usbPipeRead(packetBuffer_.data(), asked, callOk);
  if (!x.model.usbWholeBuffer) t_.usbPacketSize = static_cast<uint32_t>(asked);
  // A 100-byte read padded to 128 and arriving in two halves copies 64 bytes, then 100 - 64 = 36.
  // Once received has passed length, wanted is 0 and nothing more is copied, so padding never
  // overruns the caller's buffer.
  const size_t wanted = length - std::min(received, length);
  std::memcpy(buffer + (length - wanted), packetBuffer_.data(), std::min(moved, wanted));
  progress = callOk && moved > 0;
  return moved;
}

// One parallel-port read; false when a bulk call took so long that the read is given up.
bool LinkTransfer::readParallelOnce(const Exchange& x, uint8_t* into, size_t left, bool bulk,
                                    size_t& moved) {
  size_t chunk = left;
  if (!bulk) {
    // Slept before each chunk: 4096 bytes in chunks of 1024 take at least 1200 ms. Bulk reads skip
    // the pause and ask for all that is left at once.
    clock_.sleepMs(kReadPauseMs);
    chunk = std::min(chunk, x.model.smallParallelReads ? kSmallReadChunk : kParallelReadChunk);
  }
  const Deadline call(clock_, kBulkCallGuardMs);
  const int result = port_.parallelRead(host_.portHandle(), into, chunk, moved);
  // The guard does not interrupt the call. It is checked after the return, so a late call fails
  // the read even if it delivered its bytes.
  if (bulk && call.elapsed() > kBulkCallGuardMs) return false;
  if (result == kPortNegotiationFailed) {
    host_.reportError(err::kNegotiation, msg::kNegotiationFailure);
    clock_.sleepMs(kDirectionFailurePauseMs);
  } else if (result == kPortDirectionFailed) {
    host_.reportError(err::kDirection, msg::kDirectionFailure);
    clock_.sleepMs(kDirectionFailurePauseMs);
  }
  return true;
}

bool LinkTransfer::awaitReadCompletion(Exchange& x, uint32_t announceLimit) {
  // usbPollStepMs must not be zero, as it divides here. A time-out of 2000 ms with the default
  // step of 200 gives 14, well below the announceLimit of 66, so from the 15th poll on a passed
  // deadline ends the wait.
  const uint32_t pollLimit = t_.currentTimeout / x.model.usbPollStepMs + 4;
  state_.usb.requestRetryIndex = 0;
  uint32_t pause = t_.usbCommandPhase ? 1 : 0;
  uint32_t polls = 0;
  for (;;) {
    pauseMs(t_.usbIbg + pause);
    pause = grow(pause, 32);
    bool callOk = false;
    const bool done = usb_.usbPoll(callOk);
    ++polls;
    if (done) return true;
    // A single failed poll ends this wait, whereas the wait after a write tolerates failures up to
    // zeroProgressLimit.
    if (host_.stopRequested() || !callOk) return false;
    if ((polls > pollLimit || polls >= announceLimit) && x.deadline.passed()) return false;
  }
}

}  // namespace plyrlink
