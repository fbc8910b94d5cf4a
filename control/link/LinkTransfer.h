#pragma once
// The engine's byte transfers over whichever link is open: announced, written or read, and
// polled for completion on USB; chunked through the port driver on the parallel port.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "LinkModelTraits.h"
#include "LinkState.h"
#include "PortAccess.h"
#include "UsbAccess.h"
#include "platform/Clock.h"
#include "platform/Deadline.h"

namespace plyrlink {

// What the transfers need from the engine that owns them.
class LinkHost {
 public:
  virtual ~LinkHost() = default;
  virtual bool stopRequested() const = 0;
  // Reports are dropped by the engine while it is quiet or stopping.
  virtual void reportError(int code, int messageId) = 0;
  // Closes the link (the engine's disconnect).
  virtual void closeLink() = 0;
  virtual LinkModelTraits linkModelTraits() const = 0;
  virtual bool usbLink() const = 0;
  virtual PortId portHandle() const = 0;
};

class LinkTransfer {
 public:
  LinkTransfer(LinkState& state, PortAccess& port, UsbAccess& usb, Clock& clock, LinkHost& host);

  int sendBytes(const uint8_t* data, size_t length);
  int receiveBytes(uint8_t* buffer, size_t length);
  int receiveBulkBytes(uint8_t* buffer, size_t length);
  int ensureForward();
  void applyTimeout(uint32_t ms);

 private:
  // What one send or receive carries through its phases: its time budget, the player's traits,
  // the calls that made no progress, the growing pause and the length padded to USB packets.
  struct Exchange {
    Exchange(Clock& clock, uint32_t timeoutMs, const LinkModelTraits& traits, size_t length);
    Deadline deadline;
    LinkModelTraits model;
    uint32_t noProgress = 0;
    uint32_t pause = 0;
    size_t transferSize;
  };
  // How a write loop goes on after one parallel-port call: on, ended, or cut short so that the
  // link is closed.
  enum class PortStep { kGoOn, kFail, kCut };

  bool announceWrite(Exchange& x, size_t length);
  bool writeData(Exchange& x, const uint8_t* data, size_t length, size_t& written);
  size_t writeUsbOnce(Exchange& x, size_t written, bool& progress);
  PortStep writeParallelOnce(const uint8_t* data, size_t chunk, size_t& moved);
  bool awaitWriteCompletion(Exchange& x);

  int receive(uint8_t* buffer, size_t length, bool bulk);
  bool announceRead(Exchange& x, size_t length, uint32_t announceLimit);
  bool readData(Exchange& x, uint8_t* buffer, size_t length, bool bulk);
  size_t readUsbOnce(Exchange& x, uint8_t* buffer, size_t length, size_t received, bool& progress);
  bool readParallelOnce(const Exchange& x, uint8_t* into, size_t left, bool bulk, size_t& moved);
  bool awaitReadCompletion(Exchange& x, uint32_t announceLimit);
  bool announce(uint32_t code, uint16_t sequence, uint32_t attemptLimit, const Deadline& deadline,
                uint32_t& noProgress, uint32_t& pause);
  bool inStreamRun() const;
  void pauseMs(uint32_t ms);
  uint32_t modelPause() const;

  LinkState& state_;
  TransferState& t_;
  PortAccess& port_;
  UsbAccess& usb_;
  Clock& clock_;
  LinkHost& host_;
  std::vector<uint8_t> packetBuffer_;
};

}  // namespace plyrlink
