#pragma once
// The built-in simulated player of PLYRLINK_DEVICE=sim:DIR as one device per process: every
// engine of the process that names the same folder reaches the same player, as every control
// reaches the one attached player, and the controls' turns on the link keep them apart.

#include <memory>
#include <string>

#include "link/DeviceSeams.h"

namespace plyrlink {

// Devices on the player that keeps its memories in dir (created on first use); the first
// engine to name dir chooses the model and the clock: real time, or (virtualTime, for tests) a
// virtual clock in which every pause passes at once, handed out by the devices' clock() so that
// the engines run on it too. The player lives while any engine uses it.
std::unique_ptr<DeviceProvider> sharedSimulatedDevices(const std::string& dir,
                                                       const std::string& model, bool driverManaged,
                                                       bool virtualTime);

}  // namespace plyrlink
