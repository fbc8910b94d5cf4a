#pragma once
// A simulated player on a umockdev USB bus. libusb, unmodified, opens the device node and sends
// usbdevfs ioctls; this host answers them from the player's USB attachment: vendor control
// transfers are its announcements and polls, bulk URBs its two pipes in descriptor order.

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <string>

#include "SimApi.h"
#include "umockdev/Testbed.h"

typedef struct _UMockdevIoctlClient UMockdevIoctlClient;
typedef struct _UMockdevIoctlData UMockdevIoctlData;

namespace plyrtest {

struct UsbTraffic {
  uint64_t ioctls = 0;
  uint64_t controlTransfers = 0;
  uint64_t bulkUrbs = 0;
  uint64_t bulkBytes = 0;  // both directions
};

class UsbPlayerHost {
 public:
  // The device appears on bus 1 with the given address and ids; its interface is vendor-specific
  // with two bulk endpoints, IN first for product 0x5A04 and OUT first otherwise.
  UsbPlayerHost(Testbed& bed, plyrsim::Player& player, plyrsim::UsbPlayerDevice& usb,
                uint16_t vendor, uint16_t product, int address = 2);
  ~UsbPlayerHost();
  UsbPlayerHost(const UsbPlayerHost&) = delete;
  UsbPlayerHost& operator=(const UsbPlayerHost&) = delete;

  bool ready() const { return ready_; }
  const std::string& devnode() const { return devnode_; }

  // Claims fail with this errno (EBUSY: another program holds the interface).
  void refuseClaims(int error);
  // The device vanishes once this many bulk bytes have moved; waitVanished reports it.
  void vanishAfterBulkBytes(uint64_t bytes);
  bool waitVanished(int timeoutMs);
  // Gone from the bus: URBs in flight end as on a disconnect and the node is removed.
  void unplug();

  UsbTraffic traffic();

 private:
  struct Urb {
    UMockdevIoctlData* data;
    int pipe;
  };
  static int onIoctl(void* handler, UMockdevIoctlClient* client, void* self);
  void handle(UMockdevIoctlClient* client);
  void submit(UMockdevIoctlClient* client);
  void reap(UMockdevIoctlClient* client);
  void discard(UMockdevIoctlClient* client);
  void answerControl(Urb urb);
  void answerPendingReads();
  void finish(Urb urb, int status, int length);
  void vanishLocked();

  Testbed& bed_;
  plyrsim::Player& player_;
  plyrsim::UsbPlayerDevice& usb_;
  std::string syspath_;
  std::string devnode_;
  uint8_t endpoints_[2];
  UMockdevIoctlBase* handler_;
  bool ready_ = false;

  std::mutex mutex_;
  std::condition_variable vanishedSignal_;
  std::deque<Urb> pendingReads_;
  std::deque<Urb> completed_;
  int claimError_ = 0;
  uint64_t vanishAfter_ = 0;
  bool gone_ = false;
  bool removed_ = false;
  UsbTraffic traffic_;
};

}  // namespace plyrtest
