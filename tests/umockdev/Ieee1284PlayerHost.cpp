/*
 * Serves the ppdev ioctls of a mock parallel port from the simulated peripheral's registers. The
 * constructor connects the signal handler and then creates the device node and the proc entries;
 * from there a request runs through onIoctl into ioctl, which checks the claim, touches the
 * peripheral and completes the client's call. A client has to claim the port before it reads or
 * writes a register. One mutex guards the claim flag and both counters, so a test can read the
 * counts while requests are served.
 */
#include "umockdev/Ieee1284PlayerHost.h"

#include <linux/parport.h>
#include <linux/ppdev.h>
#include <sys/ioctl.h>
#include <umockdev.h>

#include <cerrno>

namespace plyrtest {

namespace {

constexpr uint8_t kControlLines = 0x0F;  // the bits a control register write reaches
// Bit 5 of the control register: set, the data lines are an input to the host.
constexpr uint8_t kDirection = 0x20;

// Resolves the pointer the client passed to its ioctl into sizeof(T) bytes that can be read and
// written here. The reference lands in data and belongs to the caller, who must drop it after the
// last use of the returned pointer. Null means the argument could not be resolved.
template <typename T>
T* argument(UMockdevIoctlClient* client, UMockdevIoctlData*& data) {
  data = umockdev_ioctl_data_resolve(umockdev_ioctl_client_get_arg(client), 0, sizeof(T), nullptr);
  return data == nullptr ? nullptr : reinterpret_cast<T*>(data->data);
}

}  // namespace

Ieee1284PlayerHost::Ieee1284PlayerHost(Testbed& bed, plyrsim::Ieee1284Peripheral& peripheral,
                                       int portNumber)
    : peripheral_(peripheral),
      name_("parport" + std::to_string(portNumber)),
      devnode_("/dev/" + name_),
      handler_(umockdev_ioctl_base_new()) {
  // A port without ECP FIFO and DMA, as the register backend reports it.
  peripheral_.resources.base = kBase;
  peripheral_.resources.fifo = false;
  peripheral_.resources.fifoDepth = 0;
  peripheral_.resources.dmaChannel = 0;
  // Connected before the node is attached below, so that no request can arrive without a handler.
  g_signal_connect(handler_, "handle-ioctl", G_CALLBACK(onIoctl), this);
  // libieee1284 lists ports from these entries (a directory with at least one port in it);
  // without them it guesses ports at fixed addresses behind /dev/port and never opens the node.
  const std::string proc = "/proc/sys/dev/parport/" + name_;
  // The chain stops at the first step that fails and leaves ready_ false. The base address is
  // written in decimal, so 0x378 appears as 888, and an irq of -1 means no interrupt.
  ready_ = bed.attach(devnode_, handler_) &&
           bed.add("P: /devices/virtual/ppdev/" + name_ + "\nN: " + name_ +
                   "\nE: SUBSYSTEM=ppdev\nE: DEVNAME=" + devnode_ + "\n") &&
           bed.addFile(proc + "/base-addr", std::to_string(kBase) + "\t0\n") &&
           bed.addFile(proc + "/irq", "-1\n");
}

Ieee1284PlayerHost::~Ieee1284PlayerHost() {
  // Disconnect first: the unref gives up just this object's reference, and a handler kept alive
  // elsewhere would otherwise call back into a destroyed host.
  g_signal_handlers_disconnect_by_data(handler_, this);
  g_object_unref(handler_);
}

uint64_t Ieee1284PlayerHost::registerCalls() {
  std::lock_guard lock(mutex_);
  return registerCalls_;
}

uint64_t Ieee1284PlayerHost::claims() {
  std::lock_guard lock(mutex_);
  return claims_;
}

int Ieee1284PlayerHost::onIoctl(void*, UMockdevIoctlClient* client, void* self) {
  static_cast<Ieee1284PlayerHost*>(self)->ioctl(client);
  // TRUE tells umockdev that the request has been dealt with here.
  return TRUE;
}

// Runs with mutex_ already held by ioctl and must not lock it again, as std::mutex is not
// recursive. Returns 0 or a positive errno value: EINVAL for a second claim, EBUSY when the
// peripheral cannot be opened or allocated. Only a successful claim is counted.
int Ieee1284PlayerHost::claim() {
  if (claimed_) return EINVAL;
  plyrsim::Ieee1284Peripheral::Resources resources;
  if (!peripheral_.openDriver() || !peripheral_.allocate(false, name_, resources)) return EBUSY;
  claimed_ = true;
  ++claims_;
  return 0;
}

// Like ppdev, register access needs the port claimed; the control register write reaches only
// the four handshake lines, the data direction has its own call.
void Ieee1284PlayerHost::ioctl(UMockdevIoctlClient* client) {
  std::lock_guard lock(mutex_);
  UMockdevIoctlData* data = nullptr;
  int error = 0;
  const unsigned long request = umockdev_ioctl_client_get_request(client);
  const bool registerAccess = request == PPRSTATUS || request == PPRCONTROL ||
                              request == PPWCONTROL || request == PPRDATA || request == PPWDATA ||
                              request == PPDATADIR;
  if (registerAccess) ++registerCalls_;
  // Exclusive mode, claiming and the mode query are allowed without a claim. No argument has been
  // resolved yet, so this early return has nothing to release.
  if ((registerAccess || request == PPRELEASE) && !claimed_) {
    umockdev_ioctl_client_complete(client, -1, EINVAL);
    return;
  }
  // Read once as the base for both writes below, which change some bits and must keep the others.
  const uint8_t control = peripheral_.control();
  switch (request) {
    case PPEXCL:
      break;
    case PPCLAIM:
      error = claim();
      break;
    case PPRELEASE:
      peripheral_.release();
      claimed_ = false;
      break;
    case PPGETMODES:
      // Neither ECP nor EPP hardware is offered, just a plain port whose data lines can be turned
      // round.
      if (auto* modes = argument<unsigned int>(client, data)) {
        *modes = PARPORT_MODE_PCSPP | PARPORT_MODE_TRISTATE;
      }
      break;
    case PPRSTATUS:
      if (auto* value = argument<unsigned char>(client, data)) *value = peripheral_.status();
      break;
    case PPRCONTROL:
      // The direction bit is masked out: a register of 0x2C is reported as 0x0C.
      if (auto* value = argument<unsigned char>(client, data)) *value = control & kControlLines;
      break;
    case PPWCONTROL:
      if (auto* value = argument<unsigned char>(client, data)) {
        // The direction survives the write: with 0x2C in the register, writing 0x01 gives 0x20 |
        // 0x01 = 0x21.
        peripheral_.setControl(
            static_cast<uint8_t>((control & ~kControlLines) | (*value & kControlLines)));
      }
      break;
    case PPRDATA:
      if (auto* value = argument<unsigned char>(client, data)) *value = peripheral_.data();
      break;
    case PPWDATA:
      if (auto* value = argument<unsigned char>(client, data)) peripheral_.setData(*value);
      break;
    case PPDATADIR:
      if (auto* reverse = argument<int>(client, data)) {
        // Any nonzero argument turns the port to input, so 0x0C becomes 0x2C; zero clears the bit
        // again. The handshake lines keep their levels.
        peripheral_.setControl(
            static_cast<uint8_t>(*reverse ? control | kDirection : control & ~kDirection));
      }
      break;
    default:
      // The usual errno for an ioctl a device does not know.
      error = ENOTTY;
      break;
  }
  // Stays null for requests that take no argument here, such as claim and release.
  if (data != nullptr) g_object_unref(data);
  // The client's ioctl call waits for this completion, so every path must reach one. An errno
  // value turns into a result of -1.
  umockdev_ioctl_client_complete(client, error ? -1 : 0, error);
}

}  // namespace plyrtest
