#pragma once
// A simulated player on a umockdev /dev/parportN in the host-managed arrangement: libieee1284
// finds the port under /proc/sys/dev/parport, and its ppdev register calls (status, control,
// data, direction, claim) reach the player's IEEE 1284 port logic one register access at a time.
// libieee1284 settles once per process how ports are reached, at its first port search: that
// search must already see such a host's node.

#include <cstdint>
#include <mutex>
#include <string>

#include "SimApi.h"
#include "umockdev/Testbed.h"

typedef struct _UMockdevIoctlClient UMockdevIoctlClient;

namespace plyrtest {

class Ieee1284PlayerHost {
 public:
  // The port as the kernel would list it: I/O base 0x378, no interrupt.
  static constexpr uint32_t kBase = 0x378;

  Ieee1284PlayerHost(Testbed& bed, plyrsim::Ieee1284Peripheral& peripheral, int portNumber = 0);
  ~Ieee1284PlayerHost();
  Ieee1284PlayerHost(const Ieee1284PlayerHost&) = delete;
  Ieee1284PlayerHost& operator=(const Ieee1284PlayerHost&) = delete;

  bool ready() const { return ready_; }
  const std::string& devnode() const { return devnode_; }
  // Status, control and data register accesses served so far.
  uint64_t registerCalls();
  // Claims of the port that succeeded.
  uint64_t claims();

 private:
  static int onIoctl(void* handler, UMockdevIoctlClient* client, void* self);
  void ioctl(UMockdevIoctlClient* client);
  int claim();

  plyrsim::Ieee1284Peripheral& peripheral_;
  std::string name_;
  std::string devnode_;
  UMockdevIoctlBase* handler_;
  bool ready_ = false;
  std::mutex mutex_;
  bool claimed_ = false;
  uint64_t registerCalls_ = 0;
  uint64_t claims_ = 0;
};

}  // namespace plyrtest
