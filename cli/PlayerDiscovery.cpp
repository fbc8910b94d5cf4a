#include "PlayerDiscovery.h"

#include <cstdlib>
#include <string_view>

#include "ControlClient.h"
#include "LinkSurvey.h"

namespace plyr {

namespace {
bool simulatedPlayer() {
  const char* device = std::getenv("PLYRLINK_DEVICE");
  return device && std::string_view(device).starts_with("sim:");
}

std::string parallelLinkName(ControlClient& control) {
  const char* mode = control.getBool("EPP") ? "EPP" : control.getBool("Byte") ? "byte mode" : "ECP";
  return std::string(mode) + " on LPT" + std::to_string(control.getLong("LPTID"));
}
}  // namespace

std::string linkName(ControlClient& control) {
  if (simulatedPlayer()) return "the simulated player";
  if (control.getBool("AutoDetectCommunication")) return "USB, else the parallel port";
  if (control.getBool("USB")) return "USB";
  return parallelLinkName(control);
}

std::string missingPlayerAdvice(const ControlOptions& options) {
  return describeMissingPlayer(options, surveyLinks(), std::getenv("PLYRLINK_DEVICE"));
}

}  // namespace plyr
