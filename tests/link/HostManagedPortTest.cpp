// The host-managed parallel port driving the simulated IEEE 1284 peripheral register by register.

#include <gtest/gtest.h>

#include <optional>

#include "link/PortAccess.h"
#include "link/simulated/SimulatedDevices.h"

using namespace plyrlink;

namespace {

// Passes every register access through, but can make one status read show another value.
class StatusOverride final : public PortRegisters {
 public:
  explicit StatusOverride(std::unique_ptr<PortRegisters> inner) : inner_(std::move(inner)) {}
  // Points to a value the fixture owns, which must outlive this object. Null or an empty optional
  // lets the real status through.
  std::optional<uint8_t>* forced = nullptr;
  bool openDriver() override { return inner_->openDriver(); }
  bool allocate(bool e, const std::string& n, PortResources& r) override {
    return inner_->allocate(e, n, r);
  }
  void release() override { inner_->release(); }
  void closeDriver() override { inner_->closeDriver(); }
  uint8_t status() override {
    if (forced && forced->has_value()) {
      uint8_t v = **forced;
      // Good for one read: a value that stayed would also answer the port's later polls, which
      // need the peripheral's real status.
      forced->reset();
      return v;
    }
    return inner_->status();
  }
  uint8_t control() override { return inner_->control(); }
  void setControl(uint8_t v) override { inner_->setControl(v); }
  uint8_t data() override { return inner_->data(); }
  void setData(uint8_t v) override { inner_->setData(v); }
  uint8_t ecr() override { return inner_->ecr(); }
  void setEcr(uint8_t v) override { inner_->setEcr(v); }
  void fifoWrite(const uint8_t* w, size_t n) override { inner_->fifoWrite(w, n); }
  void fifoRead(uint8_t* w) override { inner_->fifoRead(w); }
  bool dmaStartWrite(const uint8_t* d, size_t n) override { return inner_->dmaStartWrite(d, n); }
  bool dmaStartRead(uint8_t* b, size_t n) override { return inner_->dmaStartRead(b, n); }
  bool dmaFinished(uint32_t& m) override { return inner_->dmaFinished(m); }
  void dmaStop(uint32_t& m) override { inner_->dmaStop(m); }

 private:
  std::unique_ptr<PortRegisters> inner_;
};

class OverridingProvider final : public DeviceProvider {
 public:
  OverridingProvider(SimulatedDeviceProvider& sim, std::optional<uint8_t>& forced)
      : sim_(sim), forced_(forced) {}
  bool driverManaged() override { return false; }
  std::unique_ptr<ParallelDriver> parallelDriver(int n) override { return sim_.parallelDriver(n); }
  // Only the register access is wrapped; the other devices come straight from the simulation. Each
  // port gets a wrapper of its own, but all share the fixture's one forced value.
  std::unique_ptr<PortRegisters> portRegisters(int n) override {
    auto regs = std::make_unique<StatusOverride>(sim_.portRegisters(n));
    regs->forced = &forced_;
    return regs;
  }
  std::unique_ptr<UsbDevice> openUsb(bool& found) override { return sim_.openUsb(found); }

 private:
  SimulatedDeviceProvider& sim_;
  std::optional<uint8_t>& forced_;
};

const uint8_t kIdentify[] = {'#', 0x00, 0x03, ':', 'Y', '.'};

class HostManagedPort : public ::testing::Test {
 protected:
  // The order of these members matters: each takes references to earlier ones, and destruction in
  // reverse takes the port down before the devices, state and clock it uses.
  VirtualClock clock;
  SimulatedPlayer sim{"QX-RA", clock};
  SimulatedDeviceProvider simDevices{sim, clock, false};
  std::optional<uint8_t> forced;
  OverridingProvider devices{simDevices, forced};
  PortDriverState state;
  PortAccess port{state, clock, devices, nullptr};

  PortId open(int mode = kLinkEcp) {
    // The mode is set before opening, as the open negotiates with the peripheral.
    port.setPortMode(mode);
    int error = -1;
    PortId h = port.openParallelPort("LPT1", 1, true, error);
    EXPECT_NE(h, kInvalidPort);
    return h;
  }
  // Sends the 6-byte request and reads up to 37 bytes, cutting the result to what arrived. The
  // port is left in the reverse direction, which some tests build on.
  std::vector<uint8_t> identify(PortId h) {
    size_t n = 0;
    EXPECT_EQ(port.parallelWrite(h, kIdentify, sizeof kIdentify, n), kPortOk);
    EXPECT_EQ(n, sizeof kIdentify);
    std::vector<uint8_t> reply(37);
    EXPECT_EQ(port.parallelRead(h, reply.data(), reply.size(), n), kPortOk);
    reply.resize(n);
    return reply;
  }
};

TEST_F(HostManagedPort, WritePathDependsOnLengthWordSizeAndDelayedByte) {
  struct Case {
    uint32_t wordSize;
    bool delayedByte;
    size_t length;
    size_t byFifo, byHandshake;
  } cases[] = {
      {1, true, 3, 0, 3},  // short writes go by hand when the byte is delayed
      {1, false, 3, 3, 0}, {4, false, 10, 8, 2},  // whole words through the FIFO, the rest by hand
      {4, true, 10, 8, 2}, {2, false, 7, 6, 1},  {1, true, 4, 4, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "word " << c.wordSize << " length " << c.length);
    // Set before open(), so that each round's port starts out with its own word size.
    sim.peripheral.resources.wordSize = c.wordSize;
    PortId h = open();
    port.setDelayedByte(c.delayedByte);
    // The simulation's counters run on through all cases, so only the difference belongs to this
    // write.
    const size_t fifo0 = sim.peripheral.bytesByFifo(), hand0 = sim.peripheral.bytesByHandshake();
    std::vector<uint8_t> data(c.length, 0x55);
    size_t written = 0;
    EXPECT_EQ(port.parallelWrite(h, data.data(), data.size(), written), kPortOk);
    EXPECT_EQ(written, c.length);
    EXPECT_EQ(sim.peripheral.bytesByFifo() - fifo0, c.byFifo);
    EXPECT_EQ(sim.peripheral.bytesByHandshake() - hand0, c.byHandshake);
    EXPECT_EQ(port.closeParallelPort(h), kPortOk);
  }
}

TEST_F(HostManagedPort, IdentifiesInEveryModeAndWordSize) {
  for (int mode : {kLinkEcp, kLinkByte, kLinkEpp}) {
    for (uint32_t word : {1u, 2u, 4u}) {
      SCOPED_TRACE(testing::Message() << "mode " << mode << " word " << word);
      sim.peripheral.resources.wordSize = word;
      PortId h = open(mode);
      auto reply = identify(h);
      ASSERT_EQ(reply.size(), 37u);
      // The model name given to the simulated player sits in bytes 23 to 27 of the reply.
      EXPECT_EQ(std::string(reply.begin() + 23, reply.begin() + 28), "QX-RA");
      EXPECT_EQ(port.closeParallelPort(h), kPortOk);
      // Closing must bring the peripheral back to its initial mode, or the next round's open would
      // start from a leftover state.
      EXPECT_EQ(sim.peripheral.phase(), plyrsim::Ieee1284Peripheral::Phase::Compatibility);
    }
  }
}

TEST_F(HostManagedPort, DmaMovesTheBulkAndHandshakesTheRest) {
  sim.peripheral.resources.dmaChannel = 3;
  sim.peripheral.resources.wordSize = 4;
  sim.peripheral.resources.dmaThreshold = 16;
  PortId h = open();
  auto reply = identify(h);
  ASSERT_EQ(reply.size(), 37u);
  EXPECT_EQ(reply[0], '#');
  EXPECT_EQ(sim.peripheral.bytesByDma(), 4u);  // the 6-byte frame: 4 by DMA, 2 by hand
  // 36 is the largest multiple of the 4-byte word within the 37-byte reply; the last byte comes by
  // handshake.
  EXPECT_EQ(sim.peripheral.bytesToHostByDma(), 36u);
}

TEST_F(HostManagedPort, ReadSkipsNegotiationOnlyFromTheForwardIdleState) {
  PortId h = open();
  size_t n = 0;
  ASSERT_EQ(port.parallelWrite(h, kIdentify, sizeof kIdentify, n), kPortOk);
  const int before = sim.peripheral.negotiations();
  std::vector<uint8_t> reply(37);
  ASSERT_EQ(port.parallelRead(h, reply.data(), reply.size(), n), kPortOk);
  EXPECT_EQ(n, 37u);
  EXPECT_EQ(sim.peripheral.negotiations(), before);

  ASSERT_EQ(port.parallelWrite(h, kIdentify, sizeof kIdentify, n), kPortOk);
  // Replaces the first status the read looks at. The value is then used up, so the new negotiation
  // sees the real peripheral and the reply still arrives whole.
  forced = 0xD8;  // not the forward idle state: negotiate again first
  ASSERT_EQ(port.parallelRead(h, reply.data(), reply.size(), n), kPortOk);
  EXPECT_EQ(n, 37u);
  EXPECT_EQ(sim.peripheral.negotiations(), before + 1);
}

TEST_F(HostManagedPort, WriteFromReverseTurnsAroundOrNegotiates) {
  PortId h = open();
  identify(h);  // leaves the port reverse
  // Taken once for the whole test: the first write and the read after it add nothing, so the final
  // count of one more belongs to the write with the forced status.
  const int before = sim.peripheral.negotiations();
  size_t n = 0;
  ASSERT_EQ(port.parallelWrite(h, kIdentify, sizeof kIdentify, n), kPortOk);
  EXPECT_EQ(sim.peripheral.negotiations(), before);  // status 0x5x: just turned around
  std::vector<uint8_t> reply(37);
  ASSERT_EQ(port.parallelRead(h, reply.data(), reply.size(), n), kPortOk);

  forced = 0x78;
  ASSERT_EQ(port.parallelWrite(h, kIdentify, sizeof kIdentify, n), kPortOk);
  EXPECT_EQ(n, sizeof kIdentify);
  EXPECT_EQ(sim.peripheral.negotiations(), before + 1);
}

TEST_F(HostManagedPort, OpenFailures) {
  int error = -1;
  // The -1 set beforehand is no result of the open, so the checks prove that each failure writes
  // its own code.
  sim.peripheral.noDriver = true;
  EXPECT_EQ(port.openParallelPort("LPT1", 1, true, error), kInvalidPort);
  EXPECT_EQ(error, kOpenNoDriver);

  sim.peripheral.noDriver = false;
  sim.peripheral.refuseNegotiation = true;
  error = -1;
  EXPECT_EQ(port.openParallelPort("LPT1", 1, true, error), kInvalidPort);
  EXPECT_EQ(error, kOpenNegotiationFailed);
  // A refused negotiation must leave nothing open, or the next attempt would be handed a port that
  // does not work.
  EXPECT_FALSE(port.isOpen());

  sim.peripheral.refuseNegotiation = false;
  PortId h = open();
  error = -1;
  EXPECT_EQ(port.openParallelPort("LPT1", 1, true, error), h);  // the open port is handed back
  // The handle is valid although an error code is set, so a caller has to look at both.
  EXPECT_EQ(error, kOpenAlreadyOpen);
}

TEST_F(HostManagedPort, StaleHandleIsRefusedEverywhere) {
  PortId h = open();
  ASSERT_EQ(port.closeParallelPort(h), kPortOk);
  // Starts at 99 to show that a refused write sets the count to 0 rather than leaving it alone.
  size_t n = 99;
  uint8_t buf[4] = {};
  EXPECT_EQ(port.parallelWrite(h, buf, 4, n), kPortWrongHandle);
  EXPECT_EQ(n, 0u);
  EXPECT_EQ(port.parallelRead(h, buf, 4, n), kPortWrongHandle);
  EXPECT_EQ(port.toForward(h), kPortWrongHandle);
  EXPECT_EQ(port.closeParallelPort(h), kPortWrongHandle);
}

TEST_F(HostManagedPort, SilentPeripheralTimesOutWithTheBytesDone) {
  PortId h = open();
  // Switched on after open(), so that opening succeeds and only the reply is missing; the request
  // itself is still accepted.
  sim.player.faults().noAnswer = true;
  size_t n = 0;
  ASSERT_EQ(port.parallelWrite(h, kIdentify, sizeof kIdentify, n), kPortOk);
  std::vector<uint8_t> reply(37);
  const uint32_t start = clock.peekMs();
  // A timeout is not an error code here: the read returns kPortOk with a short count, so callers
  // must compare n with what they asked for.
  EXPECT_EQ(port.parallelRead(h, reply.data(), reply.size(), n), kPortOk);
  EXPECT_LT(n, 37u);
  // Measured on the virtual clock: the read may use at most two transfer timeouts plus 50 ms.
  EXPECT_LE(clock.peekMs() - start, 2 * state.transferTimeout + 50);
}

}  // namespace
