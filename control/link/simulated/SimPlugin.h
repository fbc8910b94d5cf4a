#pragma once
// The entry points of libplyrlink-sim.so, the plugin that holds the simulated player:
// libplyrlink.so loads it only when PLYRLINK_DEVICE=sim:DIR asks for that player, so that the
// library itself never needs the simulator. The devices cross as a C++ object, so the plugin is
// always the one built along with the library.

#include "link/DeviceSeams.h"

namespace plyrlink {

inline constexpr const char* kSimPluginFile = "libplyrlink-sim.so";
inline constexpr const char* kSimPluginEntry = "plyrlink_sim_devices";
inline constexpr const char* kSimModelNamesEntry = "plyrlink_sim_model_names";

// Devices on the player keeping its memories in dir, one player per folder in the process (see
// sharedSimulatedDevices), on virtual time when virtualTime is not 0; the caller owns the result.
using SimDevicesEntry = DeviceProvider*(const char* dir, const char* model, int driverManaged,
                                        int virtualTime);

// The models the simulated player can be, comma-separated; the text lives as long as the plugin.
using SimModelNamesEntry = const char*();

}  // namespace plyrlink
