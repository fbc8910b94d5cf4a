/*
 * Plays the kernel's usbfs for one simulated player: it publishes a device record and answers the
 * ioctls that libusb issues on the node. A submitted URB is acknowledged at once and its outcome
 * is queued in completed_, from where a later reap hands it back. Bulk IN URBs wait in
 * pendingReads_ until the player has data, the device vanishes or the client discards them. One
 * mutex guards the queues, the counters and the vanish state, and the private functions below the
 * ioctl entry point run with it held.
 */
#include "umockdev/UsbPlayerHost.h"

// sys/ioctl.h first: usbdevice_fs.h uses its macros without including it.
#include <sys/ioctl.h>
//
#include <linux/usbdevice_fs.h>
#include <umockdev.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <vector>

namespace plyrtest {

namespace {

constexpr uint8_t kVendorInToDevice = 0xC0;  // IN, vendor, recipient device
constexpr int kSetupLength = 8;
// This product gets IN 0x81 as pipe 0 and OUT 0x02 as pipe 1; any other gets OUT 0x01 and IN 0x82.
constexpr uint16_t kProductInFirst = 0x5A04;

// High nibble first, so 0x5A becomes "5a", the form an H: record line takes.
void appendHex(std::string& out, const std::vector<uint8_t>& bytes) {
  static const char digits[] = "0123456789abcdef";
  for (const uint8_t b : bytes) {
    out += digits[b >> 4];
    out += digits[b & 15];
  }
}

// Device, configuration, one vendor-specific interface and its two full-speed bulk endpoints.
std::vector<uint8_t> descriptors(uint16_t vendor, uint16_t product, const uint8_t (&ep)[2]) {
  // USB descriptors are little-endian: 0x5A04 is stored as 04 5A.
  const auto lo = [](uint16_t v) { return static_cast<uint8_t>(v & 0xFF); };
  const auto hi = [](uint16_t v) { return static_cast<uint8_t>(v >> 8); };
  // The 32 in the configuration descriptor is the total length of what follows the device
  // descriptor, 9 + 9 + 7 + 7. It has to change with any descriptor added there, as does the
  // endpoint count of 2 in the interface.
  return {
      18,         1,           0x00,        0x02, 0,    0,    0,    64,   lo(vendor),
      hi(vendor), lo(product), hi(product), 0x00, 0x01, 0,    0,    0,    1,   // device
      9,          2,           32,          0,    1,    1,    0,    0x80, 50,  // config
      9,          4,           0,           0,    2,    0xFF, 0xFF, 0xFF, 0,   // interface
      7,          5,           ep[0],       2,    64,   0,    0,               // pipe 0
      7,          5,           ep[1],       2,    64,   0,    0,               // pipe 1
  };
}

// Brings the client's URB and its data buffer into this process. On success the caller owns the
// returned reference and urb points into it; on failure the result is null and nothing is left to
// release, though urb may have been set.
UMockdevIoctlData* resolveUrb(UMockdevIoctlClient* client, usbdevfs_urb*& urb) {
  UMockdevIoctlData* arg = umockdev_ioctl_client_get_arg(client);
  UMockdevIoctlData* data = umockdev_ioctl_data_resolve(arg, 0, sizeof(usbdevfs_urb), nullptr);
  if (data == nullptr) return nullptr;
  urb = reinterpret_cast<usbdevfs_urb*>(data->data);
  // A zero-length URB has no buffer to resolve and is still valid.
  if (urb->buffer_length > 0) {
    UMockdevIoctlData* buffer =
        umockdev_ioctl_data_resolve(data, G_STRUCT_OFFSET(usbdevfs_urb, buffer),
                                    static_cast<gsize>(urb->buffer_length), nullptr);
    if (buffer == nullptr) {
      g_object_unref(data);
      return nullptr;
    }
    g_object_unref(buffer);  // the URB keeps it
  }
  return data;
}

usbdevfs_urb* urbOf(UMockdevIoctlData* data) { return reinterpret_cast<usbdevfs_urb*>(data->data); }

}  // namespace

UsbPlayerHost::UsbPlayerHost(Testbed& bed, plyrsim::Player& player, plyrsim::UsbPlayerDevice& usb,
                             uint16_t vendor, uint16_t product, int address)
    : bed_(bed),
      player_(player),
      usb_(usb),
      endpoints_{static_cast<uint8_t>(product == kProductInFirst ? 0x81 : 0x01),
                 static_cast<uint8_t>(product == kProductInFirst ? 0x02 : 0x82)},
      handler_(umockdev_ioctl_base_new()) {
  char node[32];
  // Address 2 gives bus/usb/001/002. The record below takes DEVNUM from offset 12 of this text,
  // just past "bus/usb/001/", so the two must change together.
  std::snprintf(node, sizeof node, "bus/usb/001/%03d", address);
  devnode_ = std::string("/dev/") + node;
  syspath_ = "/sys/devices/usb1/1-" + std::to_string(address);
  g_signal_connect(handler_, "handle-ioctl", G_CALLBACK(onIoctl), this);

  char ids[64];
  // The doubled backslash puts a literal \n into the record, which umockdev turns into the newline
  // ending the attribute's value; the plain newline ends the record line.
  std::snprintf(ids, sizeof ids, "A: idVendor=%04x\\n\nA: idProduct=%04x\\n\n", vendor, product);
  std::string record = "P: /devices/usb1/1-" + std::to_string(address) + "\nN: " + node +
                       "\nE: SUBSYSTEM=usb\nE: DEVTYPE=usb_device\nE: DRIVER=usb\n"
                       "E: BUSNUM=001\nE: DEVNUM=" +
                       std::string(node + 12) + "\nE: DEVNAME=" + devnode_ +
                       "\nA: busnum=1\\n\nA: devnum=" + std::to_string(address) +
                       "\\n\nA: bConfigurationValue=1\\n\nA: speed=12\\n\n" + ids +
                       "H: descriptors=";
  appendHex(record, descriptors(vendor, product, endpoints_));
  record += "\n";
  // The handler goes first so that the device answers as soon as it is seen.
  ready_ = bed_.attach(devnode_, handler_) && bed_.add(record);
}

UsbPlayerHost::~UsbPlayerHost() {
  // Handlers go first so that no new call reaches the queues while they are released.
  g_signal_handlers_disconnect_by_data(handler_, this);
  std::lock_guard lock(mutex_);
  // Both queues own one reference per URB, and a client may leave without reaping.
  for (const Urb& urb : pendingReads_) g_object_unref(urb.data);
  for (const Urb& urb : completed_) g_object_unref(urb.data);
  g_object_unref(handler_);
}

// The errno is returned for later interface claims; 0 lets them succeed.
void UsbPlayerHost::refuseClaims(int error) {
  std::lock_guard lock(mutex_);
  claimError_ = error;
}

// The limit counts from the host's construction, not from this call. With 5000 bytes already
// moved, 305000 allows 300000 more. Zero turns the limit off.
void UsbPlayerHost::vanishAfterBulkBytes(uint64_t bytes) {
  std::lock_guard lock(mutex_);
  vanishAfter_ = bytes;
}

bool UsbPlayerHost::waitVanished(int timeoutMs) {
  std::unique_lock lock(mutex_);
  // The predicate makes this return at once when the device has already vanished; false means the
  // time ran out.
  return vanishedSignal_.wait_for(lock, std::chrono::milliseconds(timeoutMs),
                                  [this] { return gone_; });
}

void UsbPlayerHost::unplug() {
  {
    std::lock_guard lock(mutex_);
    vanishLocked();
    // A second call must not remove the device again. The lock ends with this block, so ioctls can
    // still be answered while the testbed removes the device.
    if (removed_) return;
    removed_ = true;
  }
  bed_.remove(syspath_);
}

UsbTraffic UsbPlayerHost::traffic() {
  std::lock_guard lock(mutex_);
  return traffic_;
}

// Like the kernel on a disconnect: every URB in flight ends with -ESHUTDOWN and can still be
// reaped; after that every call on the open node fails with ENODEV.
void UsbPlayerHost::vanishLocked() {
  // The flag is set before the queue is emptied, and a second call returns here. The finish calls
  // below pass length 0, so they cannot reach the byte limit and come back.
  if (gone_) return;
  gone_ = true;
  while (!pendingReads_.empty()) {
    finish(pendingReads_.front(), -ESHUTDOWN, 0);
    pendingReads_.pop_front();
  }
  vanishedSignal_.notify_all();
}

int UsbPlayerHost::onIoctl(void*, UMockdevIoctlClient* client, void* self) {
  static_cast<UsbPlayerHost*>(self)->handle(client);
  return TRUE;
}

void UsbPlayerHost::handle(UMockdevIoctlClient* client) {
  std::lock_guard lock(mutex_);
  ++traffic_.ioctls;
  const unsigned long request = umockdev_ioctl_client_get_request(client);
  // Reaping and discarding stay possible after the device is gone, so the client can collect the
  // URBs it still has in flight.
  if (gone_ && request != USBDEVFS_REAPURBNDELAY && request != USBDEVFS_REAPURB &&
      request != USBDEVFS_DISCARDURB) {
    umockdev_ioctl_client_complete(client, -1, ENODEV);
    return;
  }
  switch (request) {
    case USBDEVFS_GET_CAPABILITIES: {
      // Reaping after a disconnect is among the announced capabilities, and matches the exceptions
      // made above.
      UMockdevIoctlData* caps = umockdev_ioctl_data_resolve(umockdev_ioctl_client_get_arg(client),
                                                            0, sizeof(uint32_t), nullptr);
      *reinterpret_cast<uint32_t*>(caps->data) =
          USBDEVFS_CAP_BULK_SCATTER_GATHER | USBDEVFS_CAP_BULK_CONTINUATION |
          USBDEVFS_CAP_NO_PACKET_SIZE_LIM | USBDEVFS_CAP_REAP_AFTER_DISCONNECT |
          USBDEVFS_CAP_ZERO_PACKET;
      g_object_unref(caps);
      umockdev_ioctl_client_complete(client, 0, 0);
      return;
    }
    case USBDEVFS_CLAIMINTERFACE:
      umockdev_ioctl_client_complete(client, claimError_ ? -1 : 0, claimError_);
      return;
    case USBDEVFS_RELEASEINTERFACE:
      umockdev_ioctl_client_complete(client, 0, 0);
      return;
    case USBDEVFS_CLEAR_HALT:
      usb_.clearHalt();
      umockdev_ioctl_client_complete(client, 0, 0);
      return;
    case USBDEVFS_SUBMITURB:
      submit(client);
      return;
    case USBDEVFS_REAPURB:
    case USBDEVFS_REAPURBNDELAY:
      reap(client);
      return;
    case USBDEVFS_DISCARDURB:
      discard(client);
      return;
    default:
      // No kernel driver is bound, and nothing else is part of the player's interface.
      umockdev_ioctl_client_complete(client, -1, request == USBDEVFS_IOCTL ? ENODATA : ENOTTY);
      return;
  }
}

void UsbPlayerHost::submit(UMockdevIoctlClient* client) {
  usbdevfs_urb* urb = nullptr;
  UMockdevIoctlData* data = resolveUrb(client, urb);
  if (data == nullptr) {
    umockdev_ioctl_client_complete(client, -1, EFAULT);
    return;
  }
  if (urb->type == USBDEVFS_URB_TYPE_CONTROL) {
    ++traffic_.controlTransfers;
    // The submit call completes before the transfer is carried out, as the outcome belongs to the
    // URB and not to the ioctl.
    umockdev_ioctl_client_complete(client, 0, 0);
    // Pipe -1 keeps control data out of the bulk byte count and its limit.
    answerControl(Urb{data, -1});
    return;
  }
  // Stays -1 for an endpoint that is not in the descriptors, which is refused below.
  int pipe = -1;
  for (int i = 0; i < 2; ++i) {
    if (endpoints_[i] == urb->endpoint) pipe = i;
  }
  if (urb->type != USBDEVFS_URB_TYPE_BULK || pipe < 0) {
    g_object_unref(data);
    umockdev_ioctl_client_complete(client, -1, EINVAL);
    return;
  }
  ++traffic_.bulkUrbs;
  umockdev_ioctl_client_complete(client, 0, 0);
  // Bit 7 of the endpoint address means IN: 0x81 and 0x82 are queued as reads, 0x01 and 0x02 go
  // straight to the player.
  if (urb->endpoint & 0x80) {
    pendingReads_.push_back(Urb{data, pipe});
    answerPendingReads();
    return;
  }
  auto* bytes = static_cast<const uint8_t*>(urb->buffer);
  const int moved = usb_.bulkOut(pipe, bytes, static_cast<size_t>(urb->buffer_length));
  // A negative count is a stall, reported as -EPIPE with no bytes moved. The URB's reference
  // passes to the completed queue.
  finish(Urb{data, pipe}, moved < 0 ? -EPIPE : 0, moved < 0 ? 0 : moved);
}

// The control pipe knows only the player's vendor requests; anything else stalls.
void UsbPlayerHost::answerControl(Urb urb) {
  usbdevfs_urb* u = urbOf(urb.data);
  auto* setup = static_cast<uint8_t*>(u->buffer);
  // The buffer starts with the 8-byte setup packet and needs at least one more byte for the
  // status.
  if (u->buffer_length < kSetupLength + 1 || setup[0] != kVendorInToDevice) {
    finish(urb, -EPIPE, 0);
    return;
  }
  // Setup fields are little-endian: bytes 34 12 read as 0x1234. Offset 2 is wValue and offset 4 is
  // wIndex.
  const auto word = [setup](int at) {
    return static_cast<uint16_t>(setup[at] | (setup[at + 1] << 8));
  };
  uint8_t status = 0;
  if (!usb_.controlIn(setup[1], word(2), word(4), status)) {
    finish(urb, -EPIPE, 0);
    return;
  }
  setup[kSetupLength] = status;
  // The length counts the data stage alone, so one status byte gives 1 and not 9.
  finish(urb, 0, 1);
}

// A bulk IN URB waits (the device NAKs) until the player has something to say.
void UsbPlayerHost::answerPendingReads() {
  while (!pendingReads_.empty()) {
    // Reads are also let through when the player's dropped fault is set, even with nothing
    // available.
    if (player_.available() == 0 && !player_.faults().dropped) return;
    const Urb urb = pendingReads_.front();
    // The URB leaves the queue before it is finished: finishing may reach the byte limit and
    // vanish the device, which empties this queue. The loop then ends on its own check.
    pendingReads_.pop_front();
    usbdevfs_urb* u = urbOf(urb.data);
    const int got = usb_.bulkIn(urb.pipe, static_cast<uint8_t*>(u->buffer),
                                static_cast<size_t>(u->buffer_length));
    finish(urb, got < 0 ? -EPIPE : 0, got < 0 ? 0 : got);
  }
}

// Records the outcome in the URB and takes over its reference for the completed queue.
void UsbPlayerHost::finish(Urb urb, int status, int length) {
  usbdevfs_urb* u = urbOf(urb.data);
  u->status = status;
  u->actual_length = length;
  completed_.push_back(urb);
  if (urb.pipe >= 0 && length > 0) {
    traffic_.bulkBytes += static_cast<uint64_t>(length);
    // The URB that reaches the limit is already queued with its own result, so it is reaped ahead
    // of those ended by the vanishing.
    if (vanishAfter_ != 0 && traffic_.bulkBytes >= vanishAfter_) vanishLocked();
  }
}

void UsbPlayerHost::reap(UMockdevIoctlClient* client) {
  // Waiting reads are matched with player data here, so a client polling for completions also
  // drives its IN transfers.
  if (!gone_) answerPendingReads();
  if (completed_.empty()) {
    // EAGAIN tells the client to try again later; ENODEV follows once the last URB of a vanished
    // device has been reaped.
    umockdev_ioctl_client_complete(client, -1, gone_ ? ENODEV : EAGAIN);
    return;
  }
  const Urb urb = completed_.front();
  completed_.pop_front();
  UMockdevIoctlData* slot =
      umockdev_ioctl_data_resolve(umockdev_ioctl_client_get_arg(client), 0, sizeof(void*), nullptr);
  // The client gets back its own URB address, by which it recognises the transfer.
  umockdev_ioctl_data_set_ptr(slot, 0, urb.data);
  g_object_unref(slot);
  g_object_unref(urb.data);
  umockdev_ioctl_client_complete(client, 0, 0);
}

void UsbPlayerHost::discard(UMockdevIoctlClient* client) {
  // The ioctl argument is the URB's address in the client itself, so it is compared with
  // client_addr and not with the local copy's address.
  const auto address = static_cast<gulong>(reinterpret_cast<uintptr_t>(
      *reinterpret_cast<void**>(umockdev_ioctl_client_get_arg(client)->data)));
  for (auto it = pendingReads_.begin(); it != pendingReads_.end(); ++it) {
    if (it->data->client_addr == address) {
      const Urb urb = *it;
      pendingReads_.erase(it);
      // A discarded URB still has to be reaped, with -ENOENT as its status.
      finish(urb, -ENOENT, 0);
      umockdev_ioctl_client_complete(client, 0, 0);
      return;
    }
  }
  // An URB that has already completed is no longer among the waiting reads, so the discard is
  // refused and its result stays queued.
  umockdev_ioctl_client_complete(client, -1, EINVAL);
}

}  // namespace plyrtest
