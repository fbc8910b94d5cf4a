#pragma once
// What PLYRLINK_DEVICE asks for: the real hardware (unset or empty), or the simulated player as
// "sim:DIR[,model=NAME][,clock=virtual]". Anything else is refused with the valid forms, so that a
// misspelt setting never quietly reaches the real hardware or a player other than the one asked
// for.

#include <string>
#include <vector>

namespace plyrlink {

struct DeviceSetting {
  enum class Kind { Hardware, Simulated, Invalid };
  Kind kind = Kind::Hardware;
  std::string dir;
  std::string model = "QX-48V";
  bool virtualTime = false;
  // For Invalid: what is wrong, with the valid forms.
  std::string error;
};

// value is the setting's text, null when it is not set.
DeviceSetting parseDeviceSetting(const char* value);

// Refuses a simulated setting whose model is not one of known (the simulated player's models),
// listing them.
void checkModel(DeviceSetting& setting, const std::vector<std::string>& known);

}  // namespace plyrlink
