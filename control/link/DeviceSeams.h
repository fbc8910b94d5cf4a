#pragma once
// The only three ways the link touches a device. Real backends (ppdev, libieee1284, libusb) and
// the simulated player both sit behind these.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace plyrlink {

class Clock;

// Driver-managed parallel port: the operating system does the IEEE 1284 work.
class ParallelDriver {
 public:
  virtual ~ParallelDriver() = default;
  // portMode: 1 byte, 2 EPP, 3 ECP. f2rOld selects the forward-to-reverse control value
  // (0x24/0x26).
  virtual bool open(int portMode, bool f2rOld) = 0;
  // The port information: false when the port is there but may not be used.
  virtual bool usable() = 0;
  virtual void release() = 0;
  virtual void close() = 0;
  virtual bool write(const uint8_t* data, size_t length, size_t& written) = 0;
  virtual bool read(uint8_t* buffer, size_t length, size_t& got) = 0;
  virtual bool toForward() = 0;
  virtual void setTimeout(uint32_t ms) = 0;
  virtual void setDelayedByte(bool on) = 0;
  virtual void setPortModel(bool on) = 0;
};

// What the allocation of a host-managed port reports.
struct PortResources {
  uint32_t base = 0;
  bool fifo = false;
  uint32_t dmaChannel = 0;  // 0 (and 16) mean no DMA
  uint32_t fifoDepth = 0;   // in words
  uint32_t wordSize = 1;    // bytes per FIFO word: 1, 2 or 4
  uint32_t dmaThreshold = 0;
};

// Host-managed parallel port: raw registers, plus the allocation and DMA services.
class PortRegisters {
 public:
  virtual ~PortRegisters() = default;
  virtual bool openDriver() = 0;
  virtual bool allocate(bool ecpRequest, const std::string& portName, PortResources& out) = 0;
  virtual void release() = 0;
  virtual void closeDriver() = 0;

  virtual uint8_t status() = 0;
  virtual uint8_t control() = 0;
  virtual void setControl(uint8_t value) = 0;
  virtual uint8_t data() = 0;
  virtual void setData(uint8_t value) = 0;
  virtual uint8_t ecr() = 0;
  virtual void setEcr(uint8_t value) = 0;
  // count words of the word size, bytes in port order.
  virtual void fifoWrite(const uint8_t* words, size_t count) = 0;
  // One word of the word size.
  virtual void fifoRead(uint8_t* word) = 0;

  virtual bool dmaStartWrite(const uint8_t* data, size_t length) = 0;
  virtual bool dmaStartRead(uint8_t* buffer, size_t length) = 0;
  // True once the transfer has finished; moved is the byte count so far.
  virtual bool dmaFinished(uint32_t& moved) = 0;
  virtual void dmaStop(uint32_t& moved) = 0;
};

// One player on USB: a control pipe and two bulk pipes. Pipe 0 and pipe 1 are the first and the
// second bulk endpoint of the interface in descriptor order.
class UsbDevice {
 public:
  virtual ~UsbDevice() = default;
  // A vendor IN request with one status byte in the data stage.
  virtual bool controlIn(uint8_t request, uint16_t value, uint16_t index, uint8_t& status) = 0;
  // Bytes moved, or -1 when the transfer failed.
  virtual int bulkOut(int pipe, const uint8_t* data, size_t length) = 0;
  virtual int bulkIn(int pipe, uint8_t* buffer, size_t length) = 0;
  // The product id of the device descriptor, or -1 when it cannot be read.
  virtual int productId() = 0;
  virtual void clearHalt() = 0;
  virtual void close() = 0;
};

// Where the link gets its devices: the real hardware or the built-in simulated player.
class DeviceProvider {
 public:
  virtual ~DeviceProvider() = default;
  // True when the operating system manages the parallel port (ppdev), false for raw registers.
  virtual bool driverManaged() = 0;
  virtual std::unique_ptr<ParallelDriver> parallelDriver(int lptNumber) = 0;
  virtual std::unique_ptr<PortRegisters> portRegisters(int lptNumber) = 0;
  // The first player that can be opened; found is false when no player is attached at all.
  virtual std::unique_ptr<UsbDevice> openUsb(bool& found) = 0;
  // The clock the devices keep their own time by, which the engine must then run on too (a
  // simulated player on virtual time); null when they follow the real clock.
  virtual std::shared_ptr<Clock> clock() { return nullptr; }
};

}  // namespace plyrlink
