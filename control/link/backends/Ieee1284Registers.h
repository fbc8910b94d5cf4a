#pragma once
// The host-managed parallel port on Linux: the port registers through libieee1284's raw access
// calls. libieee1284 has no ECR, FIFO or DMA access, so the port reports itself as a plain
// bidirectional port without FIFO and without DMA channel.

#include <cstdint>
#include <string>

#include "link/DeviceSeams.h"
#include "link/backends/DeviceNodeLock.h"

struct parport;
struct parport_list;

namespace plyrlink {

// Conversions between libieee1284's line values and the PC register bits the link works with.
uint8_t rawStatusFromLines(int lines);
uint8_t controlLinesFromRaw(uint8_t raw);
uint8_t rawControlFromLines(int lines);

class Ieee1284Registers final : public PortRegisters {
 public:
  // portName: the libieee1284 name of the port ("parport0" ...); lptNumber picks the port by
  // position when no port carries the name.
  // busyReported: where the provider remembers the port it last called busy.
  Ieee1284Registers(std::string portName, int lptNumber, std::string* busyReported = nullptr);
  ~Ieee1284Registers() override;
  Ieee1284Registers(const Ieee1284Registers&) = delete;
  Ieee1284Registers& operator=(const Ieee1284Registers&) = delete;

  bool openDriver() override;
  bool allocate(bool ecpRequest, const std::string& portName, PortResources& out) override;
  void release() override;
  void closeDriver() override;

  uint8_t status() override;
  uint8_t control() override;
  void setControl(uint8_t value) override;
  uint8_t data() override;
  void setData(uint8_t value) override;
  uint8_t ecr() override;
  void setEcr(uint8_t value) override;
  void fifoWrite(const uint8_t* words, size_t count) override;
  void fifoRead(uint8_t* word) override;

  bool dmaStartWrite(const uint8_t* data, size_t length) override;
  bool dmaStartRead(uint8_t* buffer, size_t length) override;
  bool dmaFinished(uint32_t& moved) override;
  void dmaStop(uint32_t& moved) override;

 private:
  std::string name_;
  int lptNumber_;
  std::string* busyReported_;
  DeviceNodeLock lock_;
  parport_list* list_ = nullptr;
  parport* port_ = nullptr;
  bool opened_ = false;
  bool claimed_ = false;
  // Bits libieee1284 does not report back: data direction (0x20) and interrupt enable (0x10).
  uint8_t controlHigh_ = 0;
  uint8_t lastControlLow_ = 0;
};

}  // namespace plyrlink
