/*
 * Builds an engine on the process-wide state, caches the model's traits and hands messages to the
 * sink. Ordinary progress and errors pass the reporting() gate, while reportAlways needs only a
 * sink. The two id-based reporters look up the text and leave delivery to their text counterparts.
 */
#include "PlayerEngine.h"

#include <algorithm>
#include <cstring>

#include "link/ErrorCodes.h"
#include "platform/CpuName.h"
#include "platform/Messages.h"

namespace plyrlink {

PlayerEngine::PlayerEngine() : PlayerEngine(EngineEnvironment::fromProcessEnvironment()) {}

PlayerEngine::PlayerEngine(std::unique_ptr<EngineEnvironment> env)
    : PlayerEngine(*env->clock, *env->devices, env->trace.get()) {
  // The delegated constructor has bound references into *env; moving the pointer leaves those
  // objects where they are.
  owned_ = std::move(env);
}

PlayerEngine::PlayerEngine(Clock& clock, DeviceProvider& devices, LinkTrace* trace)
    : clock_(clock),
      process_(processState()),
      link_(process_.link),
      port_(link_.port, clock, devices, trace),
      usb_(link_.usb, devices, trace),
      transfer_(link_, port_, usb_, clock, *this) {
  // The state outlives engines, so versions left by an earlier one are dropped.
  process_.playerVersion.clear();
  process_.stationVersion.clear();
  process_.cpuName = cpuName();
}

// Inside a destructor the call reaches this class's base_Disconnect, even if a subclass overrides
// it.
PlayerEngine::~PlayerEngine() { base_Disconnect(); }

const ModelTraits& PlayerEngine::traits() const {
  if (process_.playerModel != traitsModel_) {
    traitsModel_ = process_.playerModel;
    traits_ = traitsForModel(traitsModel_);
  }
  // The reference is to the cache, so a later model change alters what it shows.
  return traits_;
}

void PlayerEngine::ReportProgress(int messageId) {
  if (reporting()) ReportProgressText(messageText(messageId));
}

void PlayerEngine::ReportProgressText(const std::string& text) {
  if (reporting() && sink_) sink_->onMessage(text);
}

void PlayerEngine::reportAlways(int messageId) {
  if (sink_) sink_->onMessage(messageText(messageId));
}

void PlayerEngine::ReportError(int code, int messageId) {
  if (reporting()) ReportErrorText(code, messageText(messageId));
}

// While a file moves on an old computer, an unstable port most often means another program is
// using it (or the port wants ECP emulation), so say that instead.
void PlayerEngine::ReportErrorText(int code, const std::string& text) {
  if (!reporting() || !sink_) return;
  const std::string& cpu = process_.cpuName;
  // "80486" matches by prefix, but "Pentium" must match whole.
  if (code == err::kPortNotStable && process_.transferUnderWay &&
      (cpu == "Pentium" || cpu.starts_with("80"))) {
    sink_->onError(code, messageText(process_.ecpSelected ? msg::kCloseOtherOrEcpEmulation
                                                          : msg::kCloseOtherApplication));
    return;
  }
  sink_->onError(code, text);
}

int PlayerEngine::base_SetFontName(const char* text) {
  if (!text) return 0;
  // A 300-byte name keeps its first 255 bytes.
  FontName.assign(text, std::min<size_t>(std::strlen(text), 255));
  return 1;
}

int PlayerEngine::base_Test() { return 1; }

}  // namespace plyrlink
