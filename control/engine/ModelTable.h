#pragma once
// Model-dependent behaviour, chosen by comparing the player's model text with known names.

#include <cstdint>
#include <string>

namespace plyrlink {

struct ModelSettings {
  int qxlFamily = 0;
  bool setsDelayedByte = false;  // the model needs the delayed byte; others leave it alone
  int blockAck = 0;
  int dockingStation = 0;
  int newFileInfo = 1;
  int mpSmEquivalent = 0;
  int changeDirModels = 0;
  int pathListing = 0;
  int longNames = 0;
  int extraPauses = 1;
  bool usbFixedPackets = true;
  int statusBeforeList = 0;
  bool usbStreamMode = true;
  int titleImageModels = 0;
  std::string fontHeaderTag;
  uint32_t zeroProgressLimit = 20;
  int qx48vModel = 0;
  uint32_t stopPause = 8000;
  int usbCloseHandshake = 0;
  bool portModelFlag = false;
};

// True when text begins with name (case-sensitive).
bool modelMatches(const std::string& text, const char* name);
ModelSettings settingsForModel(const std::string& model, int linkKind);

}  // namespace plyrlink
