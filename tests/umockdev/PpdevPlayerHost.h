#pragma once
// A simulated player on a umockdev /dev/parportN in the driver-managed arrangement: the ppdev
// backend's claim, negotiation, mode, time-out, direction and read/write calls reach the player's
// byte stream.

#include <cstdint>
#include <mutex>
#include <string>

#include "SimApi.h"
#include "umockdev/Testbed.h"

typedef struct _UMockdevIoctlClient UMockdevIoctlClient;

namespace plyrtest {

class PpdevPlayerHost {
 public:
  PpdevPlayerHost(Testbed& bed, plyrsim::Player& player, plyrsim::ByteStreamPort& stream,
                  int portNumber = 0);
  ~PpdevPlayerHost();
  PpdevPlayerHost(const PpdevPlayerHost&) = delete;
  PpdevPlayerHost& operator=(const PpdevPlayerHost&) = delete;

  bool ready() const { return ready_; }
  const std::string& devnode() const { return devnode_; }
  uint64_t calls();

 private:
  static int onIoctl(void* handler, UMockdevIoctlClient* client, void* self);
  static int onRead(void* handler, UMockdevIoctlClient* client, void* self);
  static int onWrite(void* handler, UMockdevIoctlClient* client, void* self);
  static void onVanished(void* handler, UMockdevIoctlClient* client, void* self);
  void ioctl(UMockdevIoctlClient* client);
  void read(UMockdevIoctlClient* client);
  void write(UMockdevIoctlClient* client);

  plyrsim::Player& player_;
  plyrsim::ByteStreamPort& stream_;
  std::string devnode_;
  UMockdevIoctlBase* handler_;
  bool ready_ = false;
  std::mutex mutex_;
  int negotiatedMode_ = 0;
  uint64_t calls_ = 0;
};

}  // namespace plyrtest
