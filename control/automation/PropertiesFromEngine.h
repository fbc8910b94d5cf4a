#pragma once
// The properties that show what the engine last learnt from the player, copied in one place.

#include "ControlProperties.h"
#include "engine/ProcessState.h"

namespace plyrlink {

// PlayerVersion, PlayerDate and PlayerModel.
void copyPlayerIdentification(ControlProperties& p, const ProcessState& s);
// StationVersion, StationDate and StationModel.
void copyStationIdentification(ControlProperties& p, const ProcessState& s);
// What the status reply told: PlayerMode, PlayerVolume, PlayerOrder, PlayerCard, PlayerFileName
// and PlayerECC.
void copyPlayerStatus(ControlProperties& p, const ProcessState& s);

}  // namespace plyrlink
