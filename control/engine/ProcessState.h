#pragma once
// State that exists once per process: the player protocol assumes a single engine, so the
// identification strings, the link and its transfer counters are shared by every engine.

#include <cstdint>
#include <string>

#include "link/LinkState.h"

namespace plyrlink {

struct ProcessState {
  LinkState link;
  std::string playerVersion;  // empty: the player has not been identified
  std::string playerDate;
  std::string playerModel;
  std::string stationVersion;
  std::string stationDate;
  std::string stationModel;
  bool transferUnderWay = false;
  bool autoDetectProbe = false;
  bool ecpSelected = false;
  // The player status, as the last status request left it.
  uint8_t playerMode = 0;
  uint8_t playerOrder = 0;
  uint8_t playerVolume = 0;
  bool cardPresent = true;
  bool cardUnusable = false;
  bool eccMode = false;
  std::string playerFileName;
  // The one data phase under way: file bytes sent (-1 after a free-space overflow), bytes
  // announced, and the tick at which it began.
  int32_t bytesSent = 0;
  uint32_t bytesTotal = 0;
  uint32_t sendStartTick = 0;
  std::string cpuName;
};

ProcessState& processState();
// Back to the state of a fresh process (tests).
void resetProcessState();

}  // namespace plyrlink
