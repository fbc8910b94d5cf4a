/*
 * Lets several engines of one process work with one simulated player. sharedSimulatedDevices finds
 * or makes the SharedPlayer of a folder and wraps it in a SharedDevices, which passes its calls on
 * to a SimulatedDeviceProvider of its own. The wrappers own the player jointly, while the static
 * map only watches it, so the player ends with the last wrapper.
 */
#include "SharedSimulatedPlayer.h"

#include <filesystem>
#include <map>
#include <mutex>
#include <utility>

#include "SimulatedDevices.h"

namespace plyrlink {

namespace {

std::shared_ptr<Clock> makeClock(bool virtualTime) {
  if (virtualTime) return std::make_shared<VirtualClock>();
  return std::make_shared<RealClock>();
}

// One simulated player with the clock it runs on, which outlives any engine's own.
struct SharedPlayer {
  // The player goes on reading *clock, so clock must stay declared before sim: built first,
  // destroyed last.
  SharedPlayer(const std::string& model, plyrsim::MemorySetup memories, bool virtualTime)
      : onVirtualTime(virtualTime),
        clock(makeClock(virtualTime)),
        sim(model, *clock, std::move(memories)) {}
  const bool onVirtualTime;
  std::shared_ptr<Clock> clock;
  SimulatedPlayer sim;
};

class SharedDevices final : public DeviceProvider {
 public:
  // devices_ refers into the player, so player_ must be declared first; the argument has already
  // been moved from here.
  SharedDevices(std::shared_ptr<SharedPlayer> player, bool driverManaged)
      : player_(std::move(player)), devices_(player_->sim, *player_->clock, driverManaged) {}
  bool driverManaged() override { return devices_.driverManaged(); }
  std::unique_ptr<ParallelDriver> parallelDriver(int lpt) override {
    return devices_.parallelDriver(lpt);
  }
  std::unique_ptr<PortRegisters> portRegisters(int lpt) override {
    return devices_.portRegisters(lpt);
  }
  std::unique_ptr<UsbDevice> openUsb(bool& found) override { return devices_.openUsb(found); }
  // On real time the engine keeps its own real clock.
  std::shared_ptr<Clock> clock() override {
    return player_->onVirtualTime ? player_->clock : nullptr;
  }

 private:
  std::shared_ptr<SharedPlayer> player_;
  SimulatedDeviceProvider devices_;
};

}  // namespace

std::unique_ptr<DeviceProvider> sharedSimulatedDevices(const std::string& dir,
                                                       const std::string& model, bool driverManaged,
                                                       bool virtualTime) {
  static std::mutex mutex;
  // The key is the text as given, so "a" and "a/" would be two players.
  static std::map<std::string, std::weak_ptr<SharedPlayer>> players;
  std::lock_guard lock(mutex);
  // A new folder gives an empty entry and an ended player an expired one; both lock to null, and a
  // player is made below while the mutex is still held, so two engines cannot each make one.
  std::shared_ptr<SharedPlayer> player = players[dir].lock();
  if (!player) {
    plyrsim::MemorySetup memories;
    memories.imageDirectory = dir;
    player = std::make_shared<SharedPlayer>(model, std::move(memories), virtualTime);
    // A file card.protected in the folder stands for the card's write-protect tab.
    std::error_code ignored;
    player->sim.player.state().cardWriteProtected =
        std::filesystem::exists(std::filesystem::path(dir) / "card.protected", ignored);
    players[dir] = player;
  }
  return std::make_unique<SharedDevices>(std::move(player), driverManaged);
}

}  // namespace plyrlink
