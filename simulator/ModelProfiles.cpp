// The models the simulated player can pretend to be.

#include <array>
#include <initializer_list>
#include <string_view>

#include "SimApi.h"

namespace plyrsim {

namespace {

bool startsWith(const std::string& text, std::string_view prefix) {
  return text.compare(0, prefix.size(), prefix) == 0;
}

bool startsWithAny(const std::string& text, std::initializer_list<std::string_view> prefixes) {
  for (std::string_view prefix : prefixes) {
    if (startsWith(text, prefix)) return true;
  }
  return false;
}

// Families whose IN pipe comes first.
constexpr std::array<std::string_view, 4> kInFirstFamilies = {"QX-48V", "QX-820", "DVO", "QX-63"};

// The firmware of each family, by the prefix of its model name.
void setBehaviour(ModelProfile& p, const std::string& m) {
  p.statusCommand = startsWithAny(m, {"T37", "QX-270", "QX-R", "QX-51", "VEKA", "KLB", "DVO",
                                      "QX-48V", "QX-360V", "QX-63", "QX-820"});
  // These hosts ignore the ECC flag of the status reply and never send ECC.
  p.eccFlagReported = !startsWithAny(m, {"T37", "QX-270", "KLB"});
  p.blockAck = startsWithAny(m, {"QX-L", "VEKA", "Ze-PL", "QX-RB", "T37", "QX-270", "DVO"});
  p.longNames = startsWithAny(m, {"KLB", "QX-RA", "QX-RB", "QX-51", "WRT-K450", "DVO", "QX-48V",
                                  "QX-360V", "QX-63", "QX-820"});
  p.pathListing = startsWith(m, "KLB");
  p.changeDir = startsWithAny(m, {"DVO", "QX-48V", "QX-820"});
  p.longFileInfoReply = startsWith(m, "QX-RA");
  p.setsClock = startsWith(m, "QX-48V");
  // The oldest players announce files in the 'W' form, list sizes big-endian, work in 512-byte
  // blocks and have less internal memory.
  const bool old = startsWithAny(m, {"QX-L", "Ze-PL"});
  p.oldFileInfo = old;
  p.bigEndianSizes = old;
  // A QX-RA host reads a download's last block in 1 KiB pieces and gives up after twelve of them,
  // so these players send blocks of 8 KiB, not the 16 KiB of the others.
  p.blockExponent = old ? 0 : startsWith(m, "QX-RA") ? 4 : 5;
  p.internalBytes = old ? (32u << 20) : (64u << 20);
  p.cardBytes = 32u << 20;
}

std::vector<std::string> buildNames() {
  std::vector<std::string> names = {"QX-L",  "QX-L75", "QX-L75K", "QX-R",     "QX-RA",
                                    "QX-RB", "QX-RAT", "QX-RBT",  "QX-RAW",   "QX-RBW",
                                    "QX-51", "QX-270", "QX-360V", "WRT-K450", "WRT-K450S",
                                    "Ze-PL", "VEKA",   "T37",     "KLB"};
  for (const char* family : {"QX-48V", "QX-63", "QX-820", "DVO"}) {
    for (const char* ending : {"", "SM1", "SM2", "INT"})
      names.push_back(std::string(family) + ending);
  }
  return names;
}

}  // namespace

const std::vector<std::string>& knownModelNames() {
  static const std::vector<std::string> names = buildNames();
  return names;
}

ModelProfile profileFor(const std::string& modelName) {
  ModelProfile profile;
  profile.version = "1.02";
  profile.date = "20030517";
  profile.model = modelName.substr(0, 13);
  profile.dockingStation = startsWith(modelName, "QX-L") || startsWith(modelName, "Ze-PL");
  if (profile.dockingStation) {
    profile.stationVersion = "0.91";
    profile.stationDate = "20021104";
    profile.stationModel = "DS-1";
  }
  profile.usbVendorId = kSimVendorId;
  profile.usbProductId = kProductPipeOutFirst;
  for (std::string_view family : kInFirstFamilies) {
    if (startsWith(modelName, family)) profile.usbProductId = kProductPipeInFirst;
  }
  setBehaviour(profile, modelName);
  return profile;
}

}  // namespace plyrsim
