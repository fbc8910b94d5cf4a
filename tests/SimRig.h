#pragma once
// A real engine wired to the in-process simulated player on virtual time.

#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "FatVolume.h"
#include "ScratchDir.h"
#include "engine/PlayerEngine.h"
#include "link/simulated/SimulatedDevices.h"
#include "platform/Clock.h"

namespace plyrtest {

// Where the player's memories live: in memory, or as image files in a scratch folder (removed
// with the rig) that fsck.fat and mtools can check at any time.
enum class Memories { InMemory, ImageFiles };

// Everything the engine told its owner, in order.
struct Recorded : plyrlink::EngineNotifications {
  std::vector<std::string> messages;
  std::vector<std::pair<int, std::string>> errors;
  std::vector<std::string> events;  // "message", "error", "connected", "disconnected"
  // afterMessage runs after each message, e.g. to stop the engine at a step.
  std::function<void(const std::string&)> afterMessage;
  void onMessage(const std::string& text) override {
    messages.push_back(text);
    events.push_back("message:" + text);
    if (afterMessage) afterMessage(text);
  }
  void onError(int code, const std::string& text) override {
    errors.emplace_back(code, text);
    events.push_back("error:" + std::to_string(code));
  }
  // Upload progress (current, total); afterSent runs after each, e.g. to stop the engine.
  std::vector<std::pair<uint32_t, uint32_t>> sent;
  std::function<void()> afterSent;
  void onSent(uint32_t current, uint32_t total, double) override {
    sent.emplace_back(current, total);
    if (afterSent) afterSent();
  }
  // Download progress (current, total, rate); afterReceived runs after each, e.g. to stop.
  struct Progress {
    uint32_t current, total;
    double rate;
  };
  std::vector<Progress> received;
  std::function<void()> afterReceived;
  void onReceived(uint32_t current, uint32_t total, double rate) override {
    received.push_back({current, total, rate});
    if (afterReceived) afterReceived();
  }
  // Memory-to-memory progress (current, total, rate); afterCopied runs after each.
  std::vector<Progress> copied;
  std::function<void()> afterCopied;
  void onCopied(uint32_t current, uint32_t total, double rate) override {
    copied.push_back({current, total, rate});
    if (afterCopied) afterCopied();
  }
  void onConnected() override { events.push_back("connected"); }
  void onDisconnected() override { events.push_back("disconnected"); }
  // The codes of the errors, in order.
  std::vector<int> errorCodes() const {
    std::vector<int> codes;
    for (const auto& e : errors) codes.push_back(e.first);
    return codes;
  }
  int count(const std::string& event) const {
    int n = 0;
    for (const auto& e : events) n += e == event;
    return n;
  }
};

// A stop as the control's Stop sets it: from a thread of its own while the engine works.
inline void stopFromAnotherThread(plyrlink::PlayerEngine& engine) {
  std::thread([&engine] { engine.StopRequested = 1; }).join();
}

// The player's state and memories are at hand: rig.state().cardPresent = false,
// rig.memory(plyrsim::Memory::Card).list("\\", entries), rig.imagePath(plyrsim::Memory::Internal).
// sizes picks memory sizes (0: the model's), e.g. a 4 MiB card.
struct SimRig {
  explicit SimRig(const std::string& model = "QX-48V", bool driverManaged = true,
                  Memories where = Memories::InMemory, plyrsim::MemorySetup sizes = {})
      : images(where == Memories::ImageFiles ? std::make_unique<ScratchDir>() : nullptr),
        sim((plyrlink::resetProcessState(), model), clock,
            inFolder(std::move(sizes), images.get())),
        devices(sim, clock, driverManaged),
        engine(std::make_unique<plyrlink::PlayerEngine>(clock, devices)) {
    engine->setNotifications(&seen);
  }
  ~SimRig() { engine.reset(); }

  plyrsim::PlayerState& state() { return sim.player.state(); }
  // The memory's volume (made on first use).
  plyrsim::FatVolume& memory(plyrsim::Memory which) { return *sim.player.memory(which); }
  // The memory's image file; empty unless the rig keeps its memories in files.
  std::string imagePath(plyrsim::Memory which) const {
    if (!images) return {};
    return images->file(which == plyrsim::Memory::Internal ? "internal.img" : "card.img");
  }

  std::unique_ptr<ScratchDir> images;
  plyrlink::VirtualClock clock;
  plyrlink::SimulatedPlayer sim;
  plyrlink::SimulatedDeviceProvider devices;
  Recorded seen;
  std::unique_ptr<plyrlink::PlayerEngine> engine;

 private:
  static plyrsim::MemorySetup inFolder(plyrsim::MemorySetup setup, const ScratchDir* folder) {
    if (folder) setup.imageDirectory = folder->path().string();
    return setup;
  }
};

}  // namespace plyrtest
