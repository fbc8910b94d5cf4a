#pragma once
// A real engine wired to the in-process simulated player on virtual time.

#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "engine/PlayerEngine.h"
#include "link/simulated/SimulatedDevices.h"
#include "platform/Clock.h"

namespace plyrtest {

// Everything the engine told its owner, in order.
struct Recorded : plyrlink::EngineNotifications {
  std::vector<std::string> messages;
  std::vector<std::pair<int, std::string>> errors;
  std::vector<std::string> events;  // "message", "error", "connected", "disconnected"
  void onMessage(const std::string& text) override {
    messages.push_back(text);
    events.push_back("message:" + text);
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
  void onReceived(uint32_t, uint32_t, double) override {}
  void onCopied(uint32_t, uint32_t, double) override {}
  void onConnected() override { events.push_back("connected"); }
  void onDisconnected() override { events.push_back("disconnected"); }
  int count(const std::string& event) const {
    int n = 0;
    for (const auto& e : events) n += e == event;
    return n;
  }
};

struct SimRig {
  explicit SimRig(const std::string& model = "QX-48V", bool driverManaged = true)
      : sim((plyrlink::resetProcessState(), model), clock),
        devices(sim, clock, driverManaged),
        engine(std::make_unique<plyrlink::PlayerEngine>(clock, devices)) {
    engine->setNotifications(&seen);
  }
  ~SimRig() { engine.reset(); }

  plyrlink::VirtualClock clock;
  plyrlink::SimulatedPlayer sim;
  plyrlink::SimulatedDeviceProvider devices;
  Recorded seen;
  std::unique_ptr<plyrlink::PlayerEngine> engine;
};

}  // namespace plyrtest
