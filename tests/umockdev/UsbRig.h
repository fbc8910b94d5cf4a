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

// The player's clock: real milliseconds, as the engine over real backends uses.
inline plyrsim::TimeSource realTime() {
  return [] {
    using namespace std::chrono;
    return static_cast<uint32_t>(
        duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
  };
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
      : player((plyrlink::resetProcessState(), profileWithIds(model, vendor, product)), realTime()),
        usb(player),
        host(bed, player, usb, vendor, product),
        engine(std::make_unique<plyrlink::PlayerEngine>(clock, devices)) {
    engine->setNotifications(&seen);
    engine->LinkKind = plyrlink::kLinkUsb;
  }
  ~UsbRig() { engine.reset(); }

  Testbed bed;
  plyrsim::Player player;
  plyrsim::UsbPlayerDevice usb;
  UsbPlayerHost host;
  plyrlink::RealClock clock;
  plyrlink::RealDeviceProvider devices;
  Recorded seen;
  std::unique_ptr<plyrlink::PlayerEngine> engine;
};

}  // namespace plyrtest
