#pragma once
// State that exists once per process: the player protocol assumes a single engine, so the
// identification strings, the link and its transfer counters are shared by every engine.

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
  bool cardPresent = false;
  bool cardUnusable = false;
  std::string cpuName;
};

ProcessState& processState();
// Back to the state of a fresh process (tests).
void resetProcessState();

}  // namespace plyrlink
