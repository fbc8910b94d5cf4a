/*
 * Words what the user is told about the link, from the control's properties and the
 * PLYRLINK_DEVICE variable. The variable is looked at first, so a simulated player is named
 * whatever the properties say.
 */
#include "PlayerDiscovery.h"

#include <cstdlib>
#include <string_view>

#include "LinkSurvey.h"
#include "plyrlink_client.hpp"

namespace plyr {

bool simulatedPlayer() {
  const char* device = std::getenv("PLYRLINK_DEVICE");
  // getenv gives null for an unset variable, and a string_view must not be built from null.
  return device && std::string_view(device).starts_with("sim:");
}

namespace {
std::string parallelLinkName(plyrlink::Client& control) {
  const char* mode = control.get(plyrlink::property::EPP)    ? "EPP"
                     : control.get(plyrlink::property::Byte) ? "byte mode"
                                                             : "ECP";
  return std::string(mode) + " on LPT" + std::to_string(control.get(plyrlink::property::LPTID));
}
}  // namespace

std::string linkName(plyrlink::Client& control) {
  if (simulatedPlayer()) return "the simulated player";
  // Asked before USB: while detection is on, both links are named whatever the USB property holds.
  if (control.get(plyrlink::property::AutoDetectCommunication))
    return "USB, else the parallel port";
  if (control.get(plyrlink::property::USB)) return "USB";
  return parallelLinkName(control);
}

std::string missingPlayerAdvice(const ControlOptions& options) {
  return describeMissingPlayer(options, surveyLinks(), std::getenv("PLYRLINK_DEVICE"));
}

}  // namespace plyr
