// The player on USB: vendor control requests announce transfers, two bulk pipes carry them.

#include <cstring>

#include "BoundedLog.h"
#include "SimApi.h"

namespace plyrsim {

namespace {
constexpr uint8_t kRequestCommand = 0;  // command-phase write, poll and abort
constexpr uint8_t kRequestLargePacket = 3;
constexpr uint16_t kNoSequence = 0xFFFF;

// On the bus and answering: a player held by another process is not there for this one.
bool reachable(bool attached, Player& player) {
  return attached && !player.faults().dropped && player.unavailable().empty();
}
}  // namespace

struct UsbPlayerDevice::Impl {
  std::vector<Announcement> announcements;
  int polls = 0;
  int aborts = 0;
  int clearHalts = 0;
};

UsbPlayerDevice::UsbPlayerDevice(Player& player)
    : impl_(std::make_shared<Impl>()), player_(player) {}

bool UsbPlayerDevice::controlIn(uint8_t request, uint16_t value, uint16_t index, uint8_t& status) {
  if (!reachable(attached, player_) || request > kRequestLargePacket) return false;
  status = kStatusReady;
  if (request == kRequestCommand && index == kNoSequence) {
    // The abort carries the retry index 0xFFFF; any other value is a completion poll.
    if (value == kNoSequence) {
      ++impl_->aborts;
      player_.linkReset();  // the host gave up the transfer under way
    } else {
      ++impl_->polls;
      // The player has not taken the last write while a frame is still incomplete.
      if (player_.midFrame()) status = kStatusPending;
    }
  }
  if (player_.faults().busy) status = kStatusBusy;
  appendBounded(impl_->announcements, Announcement{request, value, index, status});
  return true;
}

int UsbPlayerDevice::bulkOut(int pipe, const uint8_t* data, size_t length) {
  if (!reachable(attached, player_) || data == nullptr) return -1;
  const int outPipe = productId() == kProductPipeInFirst ? 1 : 0;
  if (pipe != outPipe) return -1;
  // A player that stops taking bytes stalls the pipe.
  if (!player_.receive(data, length, Link::Usb)) return -1;
  return static_cast<int>(length);
}

int UsbPlayerDevice::bulkIn(int pipe, uint8_t* buffer, size_t length) {
  if (!reachable(attached, player_) || buffer == nullptr) return -1;
  const int inPipe = productId() == kProductPipeInFirst ? 0 : 1;
  if (pipe != inPipe) return -1;
  // Nothing to send: the read times out.
  if (length == 0 || player_.available() == 0) return -1;
  const size_t got = player_.sendReply(buffer, length);
  std::memset(buffer + got, 0, length - got);
  return static_cast<int>(length);
}

int UsbPlayerDevice::productId() const {
  if (!reachable(attached, player_)) return -1;
  return player_.profile().usbProductId;
}

void UsbPlayerDevice::clearHalt() {
  if (!reachable(attached, player_)) return;
  ++impl_->clearHalts;
  player_.linkReset();  // flushed pipes: nothing half-sent survives
}

const std::vector<UsbPlayerDevice::Announcement>& UsbPlayerDevice::announcements() const {
  return impl_->announcements;
}
int UsbPlayerDevice::polls() const { return impl_->polls; }
int UsbPlayerDevice::aborts() const { return impl_->aborts; }
int UsbPlayerDevice::clearHalts() const { return impl_->clearHalts; }

}  // namespace plyrsim
