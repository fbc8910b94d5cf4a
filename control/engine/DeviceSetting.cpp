/*
 * Turns the text of PLYRLINK_DEVICE into a DeviceSetting and checks the model it names.
 * parseDeviceSetting handles the syntax alone and stops at the first problem; checkModel runs
 * afterwards, once the list of known models is available. Both report a problem by making the
 * setting Invalid with an error text, so callers must look at kind before using the other fields.
 */
#include "DeviceSetting.h"

#include <algorithm>
#include <string_view>

namespace plyrlink {

namespace {
constexpr std::string_view kSimPrefix = "sim:";
constexpr std::string_view kModelOption = "model=";
constexpr std::string_view kVirtualClockOption = "clock=virtual";
constexpr const char* kValidForms =
    "the valid forms: unset for the real player, sim:DIR, sim:DIR,model=NAME, "
    "sim:DIR,clock=virtual, sim:DIR,model=NAME,clock=virtual";

// Starts from a fresh setting, so nothing parsed before the error is carried into the result.
DeviceSetting invalid(const std::string& what) {
  DeviceSetting setting;
  setting.kind = DeviceSetting::Kind::Invalid;
  setting.error = what + "; " + kValidForms;
  return setting;
}

std::string quoted(std::string_view text) { return "'" + std::string(text) + "'"; }
}  // namespace

DeviceSetting parseDeviceSetting(const char* value) {
  if (!value || !*value) return {};
  std::string_view text(value);
  if (!text.starts_with(kSimPrefix))
    return invalid("PLYRLINK_DEVICE=" + quoted(text) + " is not understood");
  text.remove_prefix(kSimPrefix.size());
  // The folder ends at the first comma, so its name cannot contain one. Without a comma, substr(0,
  // npos) takes the whole rest.
  const size_t comma = text.find(',');
  DeviceSetting setting;
  setting.kind = DeviceSetting::Kind::Simulated;
  setting.dir = std::string(text.substr(0, comma));
  if (setting.dir.empty())
    return invalid("PLYRLINK_DEVICE=" + quoted(value) +
                   " names no folder for the simulated player");
  // The npos case needs its own branch: npos + 1 wraps to 0, and the folder itself would be taken
  // as options.
  std::string_view options = comma == std::string_view::npos ? "" : text.substr(comma + 1);
  // setting.model starts with a default name, so it cannot show whether model= was already given.
  bool modelGiven = false;
  // For "sim:/p,model=A,clock=virtual" the first pass takes "model=A" and the second
  // "clock=virtual", where end is npos and the loop stops. A trailing comma leaves an empty
  // option, which is refused as unknown.
  while (comma != std::string_view::npos) {
    const size_t end = options.find(',');
    const std::string_view option = options.substr(0, end);
    const bool model = option.starts_with(kModelOption);
    const bool clock = option == kVirtualClockOption;
    if ((model && modelGiven) || (clock && setting.virtualTime))
      return invalid("PLYRLINK_DEVICE: option " + quoted(option) + " of sim: is given twice");
    if (model && option.size() == kModelOption.size())
      return invalid("PLYRLINK_DEVICE: model= of sim: names no model");
    if (!model && !clock)
      return invalid("PLYRLINK_DEVICE: unknown option " + quoted(option) + " of sim:");
    if (model) {
      setting.model = std::string(option.substr(kModelOption.size()));
      modelGiven = true;
    }
    setting.virtualTime = setting.virtualTime || clock;
    if (end == std::string_view::npos) break;
    options.remove_prefix(end + 1);
  }
  return setting;
}

// Leaves hardware and already invalid settings as they are, so an earlier error text survives. The
// default model is checked like a given one.
void checkModel(DeviceSetting& setting, const std::vector<std::string>& known) {
  if (setting.kind != DeviceSetting::Kind::Simulated) return;
  if (std::find(known.begin(), known.end(), setting.model) != known.end()) return;
  std::string names;
  for (const std::string& name : known) names += (names.empty() ? "" : ", ") + name;
  setting.kind = DeviceSetting::Kind::Invalid;
  setting.error = "PLYRLINK_DEVICE: unknown model " + quoted(setting.model) +
                  " of the simulated player; the models: " + names;
}

}  // namespace plyrlink
