#include "EngineEnvironment.h"

#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>
#include <utility>

#include "link/backends/BackendSettings.h"
#include "link/backends/RealDeviceProvider.h"
#include "link/simulated/SharedSimulatedPlayer.h"

namespace plyrlink {

namespace {
constexpr std::string_view kSimPrefix = "sim:";
constexpr std::string_view kModelOption = ",model=";
constexpr const char* kDefaultSimModel = "QX-48V";

const char* setting(const char* name) {
  const char* value = std::getenv(name);
  return value && *value ? value : nullptr;
}

// "sim:DIR[,model=NAME]": the built-in simulated player keeping its memories in DIR.
std::unique_ptr<DeviceProvider> simulatedFrom(std::string_view value) {
  value.remove_prefix(kSimPrefix.size());
  std::string dir(value.substr(0, value.find(',')));
  std::string model = kDefaultSimModel;
  const size_t at = value.find(kModelOption);
  if (at != std::string_view::npos) {
    std::string_view name = value.substr(at + kModelOption.size());
    model = std::string(name.substr(0, name.find(',')));
  }
  if (!dir.empty()) {
    // internal.img and card.img, made on first use; one player per folder, however it is named.
    std::error_code ignored;
    std::filesystem::create_directories(dir, ignored);
    const std::filesystem::path canonical = std::filesystem::weakly_canonical(dir, ignored);
    if (!ignored) dir = canonical.string();
  }
  return sharedSimulatedDevices(dir, model, parportDriverManaged());
}
}  // namespace

std::unique_ptr<EngineEnvironment> EngineEnvironment::fromProcessEnvironment() {
  auto env = std::make_unique<EngineEnvironment>();
  env->clock = std::make_unique<RealClock>();
  const char* device = setting("PLYRLINK_DEVICE");
  if (device && std::string_view(device).starts_with(kSimPrefix))
    env->devices = simulatedFrom(device);
  else
    env->devices = std::make_unique<RealDeviceProvider>();
  if (const char* trace = setting("PLYRLINK_TRACE"))
    env->trace = std::make_unique<LinkTrace>(trace, *env->clock);
  return env;
}

}  // namespace plyrlink
