// libplyrlink-sim.so: the simulated player of PLYRLINK_DEVICE=sim:DIR, behind one C entry point.

#include "SimPlugin.h"

#include <type_traits>

#include "SharedSimulatedPlayer.h"

extern "C" __attribute__((visibility("default"))) plyrlink::DeviceProvider* plyrlink_sim_devices(
    const char* dir, const char* model, int driverManaged, int virtualTime) {
  // An exception must not cross into the library that loaded the plugin: no device then.
  try {
    return plyrlink::sharedSimulatedDevices(dir, model, driverManaged != 0, virtualTime != 0)
        .release();
  } catch (...) {
    return nullptr;
  }
}

// The library calls the entry point through a pointer of this type.
static_assert(std::is_same_v<decltype(plyrlink_sim_devices), plyrlink::SimDevicesEntry>);
