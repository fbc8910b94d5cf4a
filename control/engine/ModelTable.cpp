#include "ModelTable.h"

#include <cstring>
#include <initializer_list>

#include "link/LinkState.h"

namespace plyrlink {

namespace {
bool anyOf(const std::string& model, std::initializer_list<const char*> names) {
  for (const char* name : names) {
    if (modelMatches(model, name)) return true;
  }
  return false;
}
}  // namespace

bool modelMatches(const std::string& text, const char* name) {
  return text.compare(0, std::strlen(name), name) == 0;
}

ModelSettings settingsForModel(const std::string& m, int linkKind) {
  ModelSettings s;
  s.qxlFamily = anyOf(m, {"QX-L"});
  s.setsDelayedByte = anyOf(m, {"QX-L", "QX-RA"});
  s.blockAck =
      linkKind != kLinkUsb && anyOf(m, {"QX-L", "VEKA", "Ze-PL", "QX-RB", "T37", "QX-270", "DVO"});
  s.dockingStation = anyOf(m, {"QX-L", "Ze-PL"});
  s.newFileInfo = !anyOf(m, {"QX-L", "Ze-PL"});
  s.mpSmEquivalent =
      anyOf(m, {"T37", "VEKA", "WRT-K450S", "DVOSM2", "QX-48VSM2", "QX-63SM2", "QX-820SM2"}) ||
      (anyOf(m, {"QX-R"}) && !anyOf(m, {"QX-RAT", "QX-RBT", "QX-RAW", "QX-RBW"}));
  s.changeDirModels = anyOf(m, {"DVO", "QX-48V", "QX-820"});
  s.pathListing = anyOf(m, {"KLB"});
  s.longNames = anyOf(m, {"KLB", "QX-RA", "QX-RB", "QX-51", "WRT-K450", "DVO", "QX-48V", "QX-360V",
                          "QX-63", "QX-820"});
  s.extraPauses =
      !anyOf(m, {"T37", "QX-270", "DVO", "QX-48V", "QX-51", "QX-360V", "KLB", "QX-63", "QX-820"});
  s.usbFixedPackets = !anyOf(m, {"T37", "QX-270", "DVO", "QX-48V", "QX-820"});
  s.statusBeforeList = anyOf(m, {"T37", "QX-270", "QX-R", "QX-51", "VEKA", "KLB", "DVO", "QX-48V",
                                 "QX-360V", "QX-63", "QX-820"});
  s.usbStreamMode = !anyOf(m, {"VEKA", "KLB"});
  s.titleImageModels = anyOf(m, {"QX-48V", "QX-820"});
  s.fontHeaderTag = anyOf(m, {"QX-48V", "QX-820"}) ? "VOXAFNT000001" : m;
  s.zeroProgressLimit = anyOf(m, {"QX-RA"}) ? 12 : 20;
  s.qx48vModel = anyOf(m, {"QX-48V"});
  const bool handshake = anyOf(m, {"DVO", "QX-48V", "QX-63", "QX-820"});
  s.stopPause = handshake ? 200 : 8000;
  s.usbCloseHandshake = handshake;
  s.portModelFlag = anyOf(m, {"QX-L"});
  return s;
}

}  // namespace plyrlink
