// libplyrlink-sim.so: the simulated player of PLYRLINK_DEVICE=sim:DIR, behind two C entry points.

#include "SimPlugin.h"

#include <string>
#include <type_traits>

#include "SharedSimulatedPlayer.h"
#include "SimApi.h"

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

extern "C" __attribute__((visibility("default"))) const char* plyrlink_sim_model_names() {
  static const std::string names = [] {
    std::string joined;
    for (const std::string& name : plyrsim::knownModelNames())
      joined += (joined.empty() ? "" : ",") + name;
    return joined;
  }();
  return names.c_str();
}

// The library calls the entry points through pointers of these types.
static_assert(std::is_same_v<decltype(plyrlink_sim_devices), plyrlink::SimDevicesEntry>);
static_assert(std::is_same_v<decltype(plyrlink_sim_model_names), plyrlink::SimModelNamesEntry>);
