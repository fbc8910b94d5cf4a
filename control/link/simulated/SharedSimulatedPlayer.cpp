#include "SharedSimulatedPlayer.h"

#include <map>
#include <mutex>
#include <utility>

#include "SimulatedDevices.h"

namespace plyrlink {

namespace {

// One simulated player with the clock it runs on, which outlives any engine's own.
struct SharedPlayer {
  SharedPlayer(const std::string& model, plyrsim::MemorySetup memories)
      : sim(model, clock, std::move(memories)) {}
  RealClock clock;
  SimulatedPlayer sim;
};

class SharedDevices final : public DeviceProvider {
 public:
  SharedDevices(std::shared_ptr<SharedPlayer> player, bool driverManaged)
      : player_(std::move(player)), devices_(player_->sim, player_->clock, driverManaged) {}
  bool driverManaged() override { return devices_.driverManaged(); }
  std::unique_ptr<ParallelDriver> parallelDriver(int lpt) override {
    return devices_.parallelDriver(lpt);
  }
  std::unique_ptr<PortRegisters> portRegisters(int lpt) override {
    return devices_.portRegisters(lpt);
  }
  std::unique_ptr<UsbDevice> openUsb(bool& found) override { return devices_.openUsb(found); }

 private:
  std::shared_ptr<SharedPlayer> player_;
  SimulatedDeviceProvider devices_;
};

}  // namespace

std::unique_ptr<DeviceProvider> sharedSimulatedDevices(const std::string& dir,
                                                       const std::string& model,
                                                       bool driverManaged) {
  static std::mutex mutex;
  static std::map<std::string, std::weak_ptr<SharedPlayer>> players;
  std::lock_guard lock(mutex);
  std::shared_ptr<SharedPlayer> player = players[dir].lock();
  if (!player) {
    plyrsim::MemorySetup memories;
    memories.imageDirectory = dir;
    player = std::make_shared<SharedPlayer>(model, std::move(memories));
    players[dir] = player;
  }
  return std::make_unique<SharedDevices>(std::move(player), driverManaged);
}

}  // namespace plyrlink
