#pragma once
// The engine over the real libusb backend, talking to a simulated player on a umockdev bus.

#include <chrono>
#include <cstdint>
#include <string>

#include "SimApi.h"
#include "SimRig.h"
#include "engine/PlayerEngine.h"
#include "link/backends/RealDeviceProvider.h"
#include "platform/Clock.h"
#include "umockdev/Testbed.h"
#include "umockdev/UsbPlayerHost.h"

namespace plyrtest {

// The player's clock when the engine runs in another process (plyr): real milliseconds.
inline plyrsim::TimeSource realTime() {
  return [] {
    using namespace std::chrono;
    return static_cast<uint32_t>(
        duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
  };
}

// The player's clock when the engine runs on clock: the engine's virtual time, read without
// moving it along, so that the engine's pauses and the player's busy times agree.
inline plyrsim::TimeSource timeOf(plyrlink::VirtualClock& clock) {
  return [&clock] { return clock.peekMs(); };
}

inline plyrsim::ModelProfile profileWithIds(const std::string& model, uint16_t vendor,
                                            uint16_t product) {
  plyrsim::ModelProfile profile = plyrsim::profileFor(model);
  profile.usbVendorId = vendor;
  profile.usbProductId = product;
  return profile;
}

struct UsbRig {
  explicit UsbRig(uint16_t product, uint16_t vendor = plyrsim::kSimVendorId,
                  const std::string& model = "QX-48V")
      : player((plyrlink::resetProcessState(), profileWithIds(model, vendor, product)),
               timeOf(clock)),
        usb(player),
        host(bed, player, usb, vendor, product),
        engine(std::make_unique<plyrlink::PlayerEngine>(clock, devices)) {
    engine->setNotifications(&seen);
    engine->LinkKind = plyrlink::kLinkUsb;
  }
  ~UsbRig() { engine.reset(); }

  Testbed bed;
  // Virtual time: the engine's pauses pass at once, while libusb and umockdev work for real.
  plyrlink::VirtualClock clock;
  plyrsim::Player player;
  plyrsim::UsbPlayerDevice usb;
  UsbPlayerHost host;
  plyrlink::RealDeviceProvider devices;
  Recorded seen;
  std::unique_ptr<plyrlink::PlayerEngine> engine;
};

}  // namespace plyrtest
