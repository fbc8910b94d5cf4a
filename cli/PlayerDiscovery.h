#pragma once
// How plyr finds the player and says what it tried when none answered.

#include <string>

#include "ControlOptions.h"

namespace plyrlink {
class Client;
}  // namespace plyrlink
namespace plyr {

// What plyr prints when no player answered: the links tried (from the options and what this
// machine has: the USB devices of the control's table, the parallel ports) and what to do next.
std::string missingPlayerAdvice(const ControlOptions& options);

// The link the control is set to use, for "Connecting to the player (USB)...": "USB",
// "ECP on LPT1", "the simulated player", "USB, else the parallel port" while it detects.
std::string linkName(plyrlink::Client& control);

// PLYRLINK_DEVICE names the simulated player.
bool simulatedPlayer();

}  // namespace plyr
