// The models the simulated player can pretend to be.

#include <array>
#include <string_view>

#include "SimApi.h"

namespace plyrsim {

namespace {

bool startsWith(const std::string& text, std::string_view prefix) {
  return text.compare(0, prefix.size(), prefix) == 0;
}

// Families whose IN pipe comes first.
constexpr std::array<std::string_view, 4> kInFirstFamilies = {"QX-48V", "QX-820", "DVO", "QX-63"};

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
  return profile;
}

}  // namespace plyrsim
