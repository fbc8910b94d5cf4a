#include "EngineEnvironment.h"

#include <dlfcn.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "DeviceSetting.h"
#include "link/backends/BackendSettings.h"
#include "link/backends/RealDeviceProvider.h"
#include "link/simulated/SimPlugin.h"

namespace plyrlink {

namespace {
const char* setting(const char* name) {
  const char* value = std::getenv(name);
  return value && *value ? value : nullptr;
}

// What an engine gets when the simulated player was asked for but cannot be loaded: no device at
// all, so that commands meant for the simulator never reach real hardware.
class NoDevices final : public DeviceProvider {
 public:
  bool driverManaged() override { return true; }
  std::unique_ptr<ParallelDriver> parallelDriver(int) override { return nullptr; }
  std::unique_ptr<PortRegisters> portRegisters(int) override { return nullptr; }
  std::unique_ptr<UsbDevice> openUsb(bool& found) override {
    found = false;
    return nullptr;
  }
};

// A setting that is not valid is said on stderr once per engine, as the library reports every
// problem of its environment, and no device is used.
std::unique_ptr<DeviceProvider> refused(const DeviceSetting& setting) {
  std::fprintf(stderr, "plyrlink: %s; no device is used\n", setting.error.c_str());
  return std::make_unique<NoDevices>();
}

// The folder of the module this code is in: libplyrlink.so, or a program linking the layers.
std::filesystem::path thisModuleFolder() {
  Dl_info info{};
  if (!dladdr(reinterpret_cast<void*>(&thisModuleFolder), &info) || !info.dli_fname) return {};
  return std::filesystem::path(info.dli_fname).parent_path();
}

// The plugin holding the simulated player, looked for beside this library first, then on the
// library path. Loaded once and kept: its players outlive any one engine. Null, with the reason
// on stderr, when it cannot be loaded.
struct SimPlugin {
  SimDevicesEntry* devices = nullptr;
  SimModelNamesEntry* modelNames = nullptr;
};

const SimPlugin* simPlugin() {
  static const std::optional<SimPlugin> loaded = []() -> std::optional<SimPlugin> {
    const std::filesystem::path folder = thisModuleFolder();
    void* plugin = nullptr;
    if (!folder.empty()) plugin = dlopen((folder / kSimPluginFile).c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!plugin) plugin = dlopen(kSimPluginFile, RTLD_NOW | RTLD_LOCAL);
    SimPlugin found;
    if (plugin) {
      found.devices = reinterpret_cast<SimDevicesEntry*>(dlsym(plugin, kSimPluginEntry));
      found.modelNames = reinterpret_cast<SimModelNamesEntry*>(dlsym(plugin, kSimModelNamesEntry));
    }
    if (!found.devices || !found.modelNames) {
      const char* why = dlerror();
      std::fprintf(stderr,
                   "plyrlink: PLYRLINK_DEVICE asks for the simulated player, but %s is neither "
                   "in %s nor on the library path (%s); no device is used\n",
                   kSimPluginFile, folder.c_str(), why ? why : "no entry point");
      return std::nullopt;
    }
    return found;
  }();
  return loaded ? &*loaded : nullptr;
}

std::vector<std::string> modelNames(const SimPlugin& plugin) {
  std::vector<std::string> names;
  std::string_view list = plugin.modelNames();
  while (!list.empty()) {
    const size_t comma = list.find(',');
    names.emplace_back(list.substr(0, comma));
    list = comma == std::string_view::npos ? "" : list.substr(comma + 1);
  }
  return names;
}

// The simulated player keeping its memories in the requested folder; no device at all (and the
// reason on stderr) when the setting is not valid or the plugin is missing.
std::unique_ptr<DeviceProvider> simulatedFrom(DeviceSetting request) {
  const SimPlugin* plugin = simPlugin();
  if (!plugin) return std::make_unique<NoDevices>();
  checkModel(request, modelNames(*plugin));
  if (request.kind == DeviceSetting::Kind::Invalid) return refused(request);
  // internal.img and card.img, made on first use; one player per folder, however it is named.
  std::error_code ignored;
  std::filesystem::create_directories(request.dir, ignored);
  const std::filesystem::path canonical = std::filesystem::weakly_canonical(request.dir, ignored);
  if (!ignored) request.dir = canonical.string();
  DeviceProvider* devices =
      plugin->devices(request.dir.c_str(), request.model.c_str(), parportDriverManaged() ? 1 : 0,
                      request.virtualTime ? 1 : 0);
  if (!devices) return std::make_unique<NoDevices>();
  return std::unique_ptr<DeviceProvider>(devices);
}

// The engine's clock when the devices keep time by a clock of their own: that one.
class DevicesClock final : public Clock {
 public:
  explicit DevicesClock(std::shared_ptr<Clock> clock) : clock_(std::move(clock)) {}
  uint32_t nowMs() override { return clock_->nowMs(); }
  void sleepMs(uint32_t ms) override { clock_->sleepMs(ms); }
  CalendarTime localTime() override { return clock_->localTime(); }

 private:
  std::shared_ptr<Clock> clock_;
};
}  // namespace

std::unique_ptr<EngineEnvironment> EngineEnvironment::fromProcessEnvironment() {
  auto env = std::make_unique<EngineEnvironment>();
  const DeviceSetting device = parseDeviceSetting(setting("PLYRLINK_DEVICE"));
  if (device.kind == DeviceSetting::Kind::Simulated)
    env->devices = simulatedFrom(device);
  else if (device.kind == DeviceSetting::Kind::Invalid)
    env->devices = refused(device);
  else
    env->devices = std::make_unique<RealDeviceProvider>();
  if (std::shared_ptr<Clock> shared = env->devices->clock())
    env->clock = std::make_unique<DevicesClock>(std::move(shared));
  else
    env->clock = std::make_unique<RealClock>();
  if (const char* trace = setting("PLYRLINK_TRACE"))
    env->trace = std::make_unique<LinkTrace>(trace, *env->clock);
  return env;
}

}  // namespace plyrlink
