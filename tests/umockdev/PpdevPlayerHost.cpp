/*
 * Answers the ioctl, read and write calls a client makes on a mocked parport node by passing them
 * to a simulated player's byte stream. The constructor connects four signal handlers, attaches
 * them to the node and then adds the device record. The static handlers recover the object from
 * the user-data pointer and forward to the member functions, which complete the client's call with
 * a result and an errno. One mutex covers the stream, the player and the call counter, since
 * signals may arrive on another thread than the test's.
 */
#include "umockdev/PpdevPlayerHost.h"

#include <linux/parport.h>
#include <linux/ppdev.h>
#include <sys/ioctl.h>
#include <sys/time.h>
#include <umockdev.h>

#include <cerrno>

namespace plyrtest {

namespace {

// The link's port mode for a kernel IEEE 1284 mode.
int portModeOf(int kernelMode) {
  // ECP is tested first, and as a bit, so ECP with run-length encoding also gives 3. Nibble mode
  // is 0, matches neither test and gives 1.
  if (kernelMode & IEEE1284_MODE_ECP) return 3;
  if (kernelMode & IEEE1284_MODE_EPP) return 2;
  return 1;
}

// Fetches a T from the client's memory. The result points into data, so it is valid only while the
// caller holds that reference, and the caller must release it; both are null when the memory
// cannot be resolved.
template <typename T>
T* argument(UMockdevIoctlClient* client, UMockdevIoctlData*& data) {
  data = umockdev_ioctl_data_resolve(umockdev_ioctl_client_get_arg(client), 0, sizeof(T), nullptr);
  return data == nullptr ? nullptr : reinterpret_cast<T*>(data->data);
}

}  // namespace

PpdevPlayerHost::PpdevPlayerHost(Testbed& bed, plyrsim::Player& player,
                                 plyrsim::ByteStreamPort& stream, int portNumber)
    : player_(player),
      stream_(stream),
      devnode_("/dev/parport" + std::to_string(portNumber)),
      handler_(umockdev_ioctl_base_new()) {
  g_signal_connect(handler_, "handle-ioctl", G_CALLBACK(onIoctl), this);
  g_signal_connect(handler_, "handle-read", G_CALLBACK(onRead), this);
  g_signal_connect(handler_, "handle-write", G_CALLBACK(onWrite), this);
  g_signal_connect(handler_, "client-vanished", G_CALLBACK(onVanished), this);
  const std::string name = "parport" + std::to_string(portNumber);
  // The handler is attached before the device appears, and a failed attach leaves the device out.
  // Port 0 gives /dev/parport0 with minor 0.
  ready_ = bed.attach(devnode_, handler_) &&
           bed.add("P: /devices/virtual/ppdev/" + name + "\nN: " + name +
                   "\nE: SUBSYSTEM=ppdev\nE: MAJOR=99\nE: MINOR=" + std::to_string(portNumber) +
                   "\nE: DEVNAME=" + devnode_ + "\n");
}

PpdevPlayerHost::~PpdevPlayerHost() {
  // Disconnecting comes before the release, because another holder of the handler could otherwise
  // still signal a destroyed host.
  g_signal_handlers_disconnect_by_data(handler_, this);
  g_object_unref(handler_);
}

uint64_t PpdevPlayerHost::calls() {
  std::lock_guard lock(mutex_);
  return calls_;
}

int PpdevPlayerHost::onIoctl(void*, UMockdevIoctlClient* client, void* self) {
  static_cast<PpdevPlayerHost*>(self)->ioctl(client);
  // TRUE marks the signal as handled, so umockdev does not go on to its default treatment of the
  // call.
  return TRUE;
}

int PpdevPlayerHost::onRead(void*, UMockdevIoctlClient* client, void* self) {
  static_cast<PpdevPlayerHost*>(self)->read(client);
  return TRUE;
}

int PpdevPlayerHost::onWrite(void*, UMockdevIoctlClient* client, void* self) {
  static_cast<PpdevPlayerHost*>(self)->write(client);
  return TRUE;
}

void PpdevPlayerHost::onVanished(void*, UMockdevIoctlClient*, void* self) {
  auto* host = static_cast<PpdevPlayerHost*>(self);
  std::lock_guard lock(host->mutex_);
  // A client that goes away without releasing the port must not leave the stream open for the next
  // one.
  host->stream_.close();
}

void PpdevPlayerHost::ioctl(UMockdevIoctlClient* client) {
  std::lock_guard lock(mutex_);
  ++calls_;
  UMockdevIoctlData* data = nullptr;
  long result = 0;
  int error = 0;
  switch (umockdev_ioctl_client_get_request(client)) {
    case PPCLAIM:
    case PPEXCL:
    case PPRELEASE:
      break;
    case PPNEGOT:
      if (int* mode = argument<int>(client, data)) negotiatedMode_ = *mode;
      break;
    case PPSETMODE:
      if (int* mode = argument<int>(client, data)) {
        if (!stream_.open(portModeOf(*mode), false)) error = EIO;
      }
      break;
    case PPSETTIME:
      if (timeval* tv = argument<timeval>(client, data)) {
        // A time-out of 1 s and 500000 us becomes 1500 ms; a remainder below 1000 us is dropped.
        stream_.setTimeout(static_cast<uint32_t>(tv->tv_sec * 1000 + tv->tv_usec / 1000));
      }
      break;
    case PPDATADIR:
      // Zero means forward. A request for reverse succeeds without touching the stream.
      if (int* reverse = argument<int>(client, data); reverse != nullptr && *reverse == 0) {
        if (!stream_.toForward()) error = EIO;
      }
      break;
    default:
      error = ENOTTY;
      break;
  }
  // The resolved argument is released once for all cases; those that resolve nothing leave data
  // null.
  if (data != nullptr) g_object_unref(data);
  umockdev_ioctl_client_complete(client, error ? -1 : result, error);
}

// Non-blocking like the backend's descriptor: nothing to read yet is EAGAIN.
void PpdevPlayerHost::read(UMockdevIoctlClient* client) {
  std::lock_guard lock(mutex_);
  ++calls_;
  UMockdevIoctlData* buffer = umockdev_ioctl_client_get_arg(client);
  size_t got = 0;
  // Availability is checked first, so the stream is not asked to read while the player has nothing
  // to send. A failed read is reported like an empty one.
  const bool ok = player_.available() > 0 &&
                  stream_.read(buffer->data, static_cast<size_t>(buffer->data_len), got);
  if (!ok || got == 0) {
    umockdev_ioctl_client_complete(client, -1, EAGAIN);
    return;
  }
  umockdev_ioctl_client_complete(client, static_cast<long>(got), 0);
}

void PpdevPlayerHost::write(UMockdevIoctlClient* client) {
  std::lock_guard lock(mutex_);
  ++calls_;
  UMockdevIoctlData* buffer = umockdev_ioctl_client_get_arg(client);
  size_t written = 0;
  if (!stream_.write(buffer->data, static_cast<size_t>(buffer->data_len), written)) {
    umockdev_ioctl_client_complete(client, -1, EIO);
    return;
  }
  // The count may be lower than the request; the client sees it as the return value of its write.
  umockdev_ioctl_client_complete(client, static_cast<long>(written), 0);
}

}  // namespace plyrtest
