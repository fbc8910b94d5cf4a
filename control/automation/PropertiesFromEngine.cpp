/*
 * Copies what the engine last learnt into the control's properties by plain assignment, without
 * checking that it is fresh, so the caller decides when to copy.
 */
#include "PropertiesFromEngine.h"

namespace plyrlink {

void copyPlayerIdentification(ControlProperties& p, const ProcessState& s) {
  p.PlayerVersion = s.playerVersion;
  p.PlayerDate = s.playerDate;
  p.PlayerModel = s.playerModel;
}

void copyStationIdentification(ControlProperties& p, const ProcessState& s) {
  p.StationVersion = s.stationVersion;
  p.StationDate = s.stationDate;
  p.StationModel = s.stationModel;
}

void copyPlayerStatus(ControlProperties& p, const ProcessState& s) {
  p.PlayerMode = s.playerMode;
  p.PlayerVolume = s.playerVolume;
  p.PlayerOrder = s.playerOrder;
  p.PlayerCard = s.cardPresent;
  p.PlayerFileName = s.playerFileName;
  // PlayerECC is also persisted, so this changes what a save stores.
  p.PlayerECC = s.eccMode;
}

}  // namespace plyrlink
