#pragma once
// The one entry point of libplyrlink-sim.so, the plugin that holds the simulated player:
// libplyrlink.so loads it only when PLYRLINK_DEVICE=sim:DIR asks for that player, so that the
// library itself never needs the simulator. The devices cross as a C++ object, so the plugin is
// always the one built along with the library.

#include "link/DeviceSeams.h"

namespace plyrlink {

inline constexpr const char* kSimPluginFile = "libplyrlink-sim.so";
inline constexpr const char* kSimPluginEntry = "plyrlink_sim_devices";

// Devices on the player keeping its memories in dir, one player per folder in the process (see
// sharedSimulatedDevices), on virtual time when virtualTime is not 0; the caller owns the result.
using SimDevicesEntry = DeviceProvider*(const char* dir, const char* model, int driverManaged,
                                        int virtualTime);

}  // namespace plyrlink
