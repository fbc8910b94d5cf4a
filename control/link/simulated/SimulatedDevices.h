#pragma once
// The built-in simulated player behind the link's three device seams.

#include <memory>
#include <string>

#include "SimApi.h"
#include "link/DeviceSeams.h"
#include "platform/Clock.h"

namespace plyrlink {

// One simulated player with all three of its attachments.
class SimulatedPlayer {
 public:
  SimulatedPlayer(const std::string& model, Clock& clock, plyrsim::MemorySetup memories = {});
  plyrsim::Player player;
  plyrsim::ByteStreamPort byteStream;
  plyrsim::Ieee1284Peripheral peripheral;
  plyrsim::UsbPlayerDevice usb;
};

class SimulatedDeviceProvider final : public DeviceProvider {
 public:
  SimulatedDeviceProvider(SimulatedPlayer& sim, Clock& clock, bool driverManaged);
  // Takes ownership of the simulated player (the built-in device of PLYRLINK_DEVICE=sim:).
  SimulatedDeviceProvider(std::unique_ptr<SimulatedPlayer> sim, Clock& clock, bool driverManaged);

  bool driverManaged() override { return driverManaged_; }
  std::unique_ptr<ParallelDriver> parallelDriver(int lptNumber) override;
  std::unique_ptr<PortRegisters> portRegisters(int lptNumber) override;
  std::unique_ptr<UsbDevice> openUsb(bool& found) override;

  void setDriverManaged(bool on) { driverManaged_ = on; }
  SimulatedPlayer& simulated() { return sim_; }

 private:
  void reportUnavailable();

  std::unique_ptr<SimulatedPlayer> owned_;
  SimulatedPlayer& sim_;
  Clock& clock_;
  bool driverManaged_;
  bool reported_ = false;
};

}  // namespace plyrlink
