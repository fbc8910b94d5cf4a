/*
 * Puts the simulated player behind the same interfaces as real hardware. SimulatedPlayer builds
 * one player and its three attachments; SimulatedDeviceProvider wraps an attachment in a thin
 * adapter for each device it hands out. The adapters mostly forward calls, but the parallel and
 * USB reads also wait on the Clock, as a blocking driver would. They hold only references, so the
 * player and the clock must outlive them, and whatever state the player has carries over from one
 * adapter to the next.
 */
#include "SimulatedDevices.h"

#include <algorithm>
#include <cstdio>
#include <utility>

#include "platform/CodePage.h"

namespace plyrlink {

namespace {

// The device side reads the time without moving a virtual clock along.
plyrsim::TimeSource timeSourceFor(Clock& clock) {
  // Reading through nowMs() would add a step to virtual time with each look the player takes, and
  // the control's time-outs would run out early. Both lambdas keep hold of the clock itself, so it
  // must outlive the player.
  if (auto* virt = dynamic_cast<VirtualClock*>(&clock)) return [virt] { return virt->peekMs(); };
  return [&clock] { return clock.nowMs(); };
}

// How long a pipe read waits for the player before it fails, like a driver's time-out.
constexpr uint32_t kPipeReadTimeoutMs = 200;

class SimParallelDriver final : public ParallelDriver {
 public:
  SimParallelDriver(plyrsim::ByteStreamPort& port, plyrsim::Player& player, Clock& clock)
      : port_(port), player_(player), clock_(clock) {}
  bool open(int portMode, bool f2rOld) override { return port_.open(portMode, f2rOld); }
  bool usable() override { return port_.usable(); }
  void release() override { port_.release(); }
  void close() override { port_.close(); }
  bool write(const uint8_t* data, size_t length, size_t& written) override {
    return port_.write(data, length, written);
  }
  // Like the port driver, a read waits up to the transfer time-out for the bytes to come.
  bool read(uint8_t* buffer, size_t length, size_t& got) override {
    // The unsigned difference stays right when the counter wraps: from 0xFFFFFFF0 to 0x10 is 32
    // ms. On a virtual clock the readings and sleeps move time on by themselves, so the loop ends
    // without real waiting.
    const uint32_t start = clock_.nowMs();
    // A dropped player ends the wait at once, since waiting out the time-out would bring nothing
    // more.
    while (player_.available() < length && !player_.faults().dropped &&
           clock_.nowMs() - start < port_.settings().timeoutMs) {
      clock_.sleepMs(1);
    }
    // Read even after a time-out, so the port decides what a partial answer gives and sets got.
    return port_.read(buffer, length, got);
  }
  bool toForward() override { return port_.toForward(); }
  void setTimeout(uint32_t ms) override { port_.setTimeout(ms); }
  void setDelayedByte(bool on) override { port_.setDelayedByte(on); }
  void setPortModel(bool on) override { port_.setPortModel(on); }

 private:
  plyrsim::ByteStreamPort& port_;
  plyrsim::Player& player_;
  Clock& clock_;
};

class SimPortRegisters final : public PortRegisters {
 public:
  explicit SimPortRegisters(plyrsim::Ieee1284Peripheral& p) : p_(p) {}
  bool openDriver() override { return p_.openDriver(); }
  bool allocate(bool ecpRequest, const std::string& portName, PortResources& out) override {
    plyrsim::Ieee1284Peripheral::Resources r;
    // On failure out is left as the caller had it.
    if (!p_.allocate(ecpRequest, portName, r)) return false;
    out.base = r.base;
    out.fifo = r.fifo;
    out.dmaChannel = r.dmaChannel;
    out.fifoDepth = r.fifoDepth;
    out.wordSize = r.wordSize;
    out.dmaThreshold = r.dmaThreshold;
    return true;
  }
  void release() override { p_.release(); }
  void closeDriver() override { p_.closeDriver(); }
  uint8_t status() override { return p_.status(); }
  uint8_t control() override { return p_.control(); }
  void setControl(uint8_t v) override { p_.setControl(v); }
  uint8_t data() override { return p_.data(); }
  void setData(uint8_t v) override { p_.setData(v); }
  uint8_t ecr() override { return p_.ecr(); }
  void setEcr(uint8_t v) override { p_.setEcr(v); }
  void fifoWrite(const uint8_t* words, size_t count) override { p_.fifoWrite(words, count); }
  void fifoRead(uint8_t* word) override { p_.fifoRead(word); }
  bool dmaStartWrite(const uint8_t* data, size_t length) override {
    return p_.dmaStartWrite(data, length);
  }
  bool dmaStartRead(uint8_t* buffer, size_t length) override {
    return p_.dmaStartRead(buffer, length);
  }
  bool dmaFinished(uint32_t& moved) override { return p_.dmaFinished(moved); }
  void dmaStop(uint32_t& moved) override { p_.dmaStop(moved); }

 private:
  plyrsim::Ieee1284Peripheral& p_;
};

class SimUsbDevice final : public UsbDevice {
 public:
  SimUsbDevice(plyrsim::UsbPlayerDevice& usb, plyrsim::Player& player, Clock& clock)
      : usb_(usb), player_(player), clock_(clock) {}
  bool controlIn(uint8_t request, uint16_t value, uint16_t index, uint8_t& status) override {
    return usb_.controlIn(request, value, index, status);
  }
  int bulkOut(int pipe, const uint8_t* data, size_t length) override {
    return usb_.bulkOut(pipe, data, length);
  }
  // A bulk read waits for the player like a driver read with a time-out.
  int bulkIn(int pipe, uint8_t* buffer, size_t length) override {
    const uint32_t start = clock_.nowMs();
    // The pipe is tried before the clock is looked at, so even a late call gets one attempt. A
    // negative result means to try again, while 0 already counts as an answer. With the player
    // silent, the loop sleeps about 200 times for 1 ms and then returns the last negative result.
    for (;;) {
      int got = usb_.bulkIn(pipe, buffer, length);
      // With either fault set, the failure goes back at once instead of after the full wait.
      if (got >= 0 || player_.faults().dropped || player_.faults().noAnswer) return got;
      if (clock_.nowMs() - start >= kPipeReadTimeoutMs) return got;
      clock_.sleepMs(1);
    }
  }
  int productId() override { return usb_.productId(); }
  void clearHalt() override { usb_.clearHalt(); }
  // Nothing to give back: the adapter owns no handle, and the player stays ready for the next
  // openUsb.
  void close() override {}

 private:
  plyrsim::UsbPlayerDevice& usb_;
  plyrsim::Player& player_;
  Clock& clock_;
};

// A player sold where the control is set up reads names in the same code page as its host.
plyrsim::ModelProfile profileWithHostCodePage(const std::string& model) {
  plyrsim::ModelProfile profile = plyrsim::profileFor(model);
  // Replaces the model's own code page, for example with CP949 on a Korean locale. It is read
  // once, when the player is made.
  profile.codePage = playerCodePage();
  return profile;
}

}  // namespace

// player must be built first because the attachments are built from it. The peripheral gets a time
// source of its own on the same clock, so both see the same time.
SimulatedPlayer::SimulatedPlayer(const std::string& model, Clock& clock,
                                 plyrsim::MemorySetup memories)
    : player(profileWithHostCodePage(model), timeSourceFor(clock), std::move(memories)),
      byteStream(player),
      peripheral(player, timeSourceFor(clock)),
      usb(player) {}

SimulatedDeviceProvider::SimulatedDeviceProvider(SimulatedPlayer& sim, Clock& clock,
                                                 bool driverManaged)
    : sim_(sim), clock_(clock), driverManaged_(driverManaged) {}

// sim must not be null. owned_ has to stay declared before sim_, which is bound to the object it
// holds.
SimulatedDeviceProvider::SimulatedDeviceProvider(std::unique_ptr<SimulatedPlayer> sim, Clock& clock,
                                                 bool driverManaged)
    : owned_(std::move(sim)), sim_(*owned_), clock_(clock), driverManaged_(driverManaged) {}

// A player held by another process is named once, as a real one held by another program is.
void SimulatedDeviceProvider::reportUnavailable() {
  const std::string& reason = sim_.player.unavailable();
  // The flag is shared by all three kinds of device, so a link that tries them in turn or retries
  // prints a single line per provider.
  if (reason.empty() || reported_) return;
  reported_ = true;
  std::fprintf(stderr, "plyrlink: %s\n", reason.c_str());
}

// The port number is ignored: whichever is asked for, the same player answers.
std::unique_ptr<ParallelDriver> SimulatedDeviceProvider::parallelDriver(int) {
  reportUnavailable();
  return std::make_unique<SimParallelDriver>(sim_.byteStream, sim_.player, clock_);
}

std::unique_ptr<PortRegisters> SimulatedDeviceProvider::portRegisters(int) {
  reportUnavailable();
  return std::make_unique<SimPortRegisters>(sim_.peripheral);
}

std::unique_ptr<UsbDevice> SimulatedDeviceProvider::openUsb(bool& found) {
  reportUnavailable();
  // Held by another process, it stays so: no point in trying again.
  found = sim_.usb.attached && sim_.player.unavailable().empty();
  // A dropped player gives null with found still true, which tells the caller that a player is
  // there but did not open. One that is detached or unavailable gives null with found false.
  if (!found || sim_.player.faults().dropped) return nullptr;
  return std::make_unique<SimUsbDevice>(sim_.usb, sim_.player, clock_);
}

}  // namespace plyrlink
