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

// One row per model family whose behaviour differs from the defaults; the first row whose name
// begins the model text applies.
ModelTraits klb() {
  ModelTraits t;
  t.link.usbLargePackets = true;
  t.link.usbWholeBuffer = true;
  t.link.usbPollStepMs = 2000;
  t.namesAsGiven = true;
  t.variableStatus = true;
  return t;
}

ModelTraits qxra() {
  ModelTraits t;
  t.link.timeoutPauseMs = 400;
  t.shortStatus = true;
  t.rootReservedChars = 260;
  t.padsNewShortExtension = true;
  t.identifyPauseMs = 1200;
  t.replyPauseMs = 1000;
  t.fileInfoReplyPauseMs = 2500;
  t.fileInfoReplyLength = 12;
  t.linkCheckTimeoutMs = 2000;
  t.subListingDataPauseMs = 1000;
  t.slowDirectory = true;
  t.reconnectsAfterWrite = true;
  return t;
}

ModelTraits qxl() {
  ModelTraits t;
  t.link.smallParallelReads = true;
  t.listingSizeBigEndian = true;
  t.padsOldNameExtension = true;
  t.knowsBlockCommands = true;
  t.disconnectSettleMs = 500;
  t.subListingRequestPauseMs = 200;
  t.subListingDataPauseMs = 1000;
  t.writeSettleMs = 5500;
  t.relistsBeforeUpload = true;
  t.uploadDataPauseMs = 500;
  t.addsUploadToListing = true;
  t.rewritesCodecTablesAfterFormat = true;
  return t;
}

ModelTraits qxrb() {
  ModelTraits t;
  t.reservedBytes = 524288;
  t.longNameLimit = 70;
  return t;
}

ModelTraits t37() {
  ModelTraits t;
  t.variableStatusBeforeDate = 20000312;
  t.earlySongInfoUntilDate = 20000310;
  t.shortStatus = true;
  t.ignoresEccFlag = true;
  t.dropsBookmark = true;
  return t;
}

ModelTraits qx270() {
  ModelTraits t;
  t.shortStatus = true;
  t.ignoresEccFlag = true;
  t.dropsBookmark = true;
  return t;
}

ModelTraits qx51() {
  ModelTraits t;
  t.longNameLimit = 70;
  t.padsNewShortExtension = true;
  return t;
}

ModelTraits qx360v() {
  ModelTraits t;
  t.convertsVocFiles = true;
  t.markedRenameReply = true;
  return t;
}

ModelTraits wrtK450() {
  ModelTraits t;
  t.rootEntryLimit = 98;
  return t;
}

ModelTraits vz() {
  ModelTraits t;
  t.addsUploadToListing = true;
  t.uploadFinishPauseMs = 500;
  t.thirdAttemptEraseWaitMs = 3000;
  return t;
}

ModelTraits zePl() {
  ModelTraits t;
  t.listingSizeBigEndian = true;
  return t;
}

struct ModelFamily {
  const char* name;
  ModelTraits (*traits)();
};

constexpr ModelFamily kFamilies[] = {
    {"KLB", klb},          {"QX-RA", qxra},   {"QX-L", qxl},   {"QX-RB", qxrb},
    {"T37", t37},          {"QX-270", qx270}, {"QX-51", qx51}, {"QX-360V", qx360v},
    {"WRT-K450", wrtK450}, {"VZ", vz},        {"Ze-PL", zePl},
};
}  // namespace

ModelTraits traitsForModel(const std::string& model) {
  ModelTraits t;
  for (const ModelFamily& family : kFamilies) {
    if (modelMatches(model, family.name)) {
      t = family.traits();
      break;
    }
  }
  t.firstFirmwareOmitsStamp = model == "QX-L75";
  return t;
}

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
