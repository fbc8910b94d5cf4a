#include "EngineEnvironment.h"

#include <dlfcn.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>
#include <utility>

#include "link/backends/BackendSettings.h"
#include "link/backends/RealDeviceProvider.h"
#include "link/simulated/SimPlugin.h"

namespace plyrlink {

namespace {
constexpr std::string_view kSimPrefix = "sim:";
constexpr std::string_view kModelOption = "model=";
constexpr std::string_view kVirtualClockOption = "clock=virtual";
constexpr const char* kDefaultSimModel = "QX-48V";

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

// The folder of the module this code is in: libplyrlink.so, or a program linking the layers.
std::filesystem::path thisModuleFolder() {
  Dl_info info{};
  if (!dladdr(reinterpret_cast<void*>(&thisModuleFolder), &info) || !info.dli_fname) return {};
  return std::filesystem::path(info.dli_fname).parent_path();
}

// The plugin holding the simulated player, looked for beside this library first, then on the
// library path. Loaded once and kept: its players outlive any one engine.
SimDevicesEntry* simPluginEntry() {
  static SimDevicesEntry* const entry = []() -> SimDevicesEntry* {
    const std::filesystem::path folder = thisModuleFolder();
    void* plugin = nullptr;
    if (!folder.empty()) plugin = dlopen((folder / kSimPluginFile).c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!plugin) plugin = dlopen(kSimPluginFile, RTLD_NOW | RTLD_LOCAL);
    void* found = plugin ? dlsym(plugin, kSimPluginEntry) : nullptr;
    if (!found) {
      const char* why = dlerror();
      std::fprintf(stderr,
                   "plyrlink: PLYRLINK_DEVICE asks for the simulated player, but %s is neither "
                   "in %s nor on the library path (%s); no device is used\n",
                   kSimPluginFile, folder.c_str(), why ? why : "no entry point");
      return nullptr;
    }
    return reinterpret_cast<SimDevicesEntry*>(found);
  }();
  return entry;
}

// What "sim:DIR[,model=NAME][,clock=virtual]" asks for; ok is false (and the reason is on
// stderr) for an option it does not know.
struct SimRequest {
  std::string dir;
  std::string model = kDefaultSimModel;
  bool virtualTime = false;
  bool ok = true;
};

SimRequest parseSimRequest(std::string_view value) {
  value.remove_prefix(kSimPrefix.size());
  SimRequest request;
  const size_t comma = value.find(',');
  request.dir = std::string(value.substr(0, comma));
  std::string_view options = comma == std::string_view::npos ? "" : value.substr(comma + 1);
  while (!options.empty()) {
    const size_t end = options.find(',');
    const std::string_view option = options.substr(0, end);
    options = end == std::string_view::npos ? "" : options.substr(end + 1);
    if (option.starts_with(kModelOption)) {
      request.model = std::string(option.substr(kModelOption.size()));
    } else if (option == kVirtualClockOption) {
      request.virtualTime = true;
    } else {
      std::fprintf(stderr,
                   "plyrlink: PLYRLINK_DEVICE: unknown option '%.*s' of sim: (known: model=NAME, "
                   "clock=virtual); no device is used\n",
                   static_cast<int>(option.size()), option.data());
      request.ok = false;
    }
  }
  return request;
}

// The simulated player keeping its memories in the requested folder.
std::unique_ptr<DeviceProvider> simulatedFrom(std::string_view value) {
  SimRequest request = parseSimRequest(value);
  if (!request.ok) return std::make_unique<NoDevices>();
  if (!request.dir.empty()) {
    // internal.img and card.img, made on first use; one player per folder, however it is named.
    std::error_code ignored;
    std::filesystem::create_directories(request.dir, ignored);
    const std::filesystem::path canonical = std::filesystem::weakly_canonical(request.dir, ignored);
    if (!ignored) request.dir = canonical.string();
  }
  SimDevicesEntry* entry = simPluginEntry();
  DeviceProvider* devices = entry
                                ? entry(request.dir.c_str(), request.model.c_str(),
                                        parportDriverManaged() ? 1 : 0, request.virtualTime ? 1 : 0)
                                : nullptr;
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
  const char* device = setting("PLYRLINK_DEVICE");
  if (device && std::string_view(device).starts_with(kSimPrefix))
    env->devices = simulatedFrom(device);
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
