#pragma once
// The player control as its container sees it: properties, methods and events reached by DISPID
// through the dispatch interface, one embedded engine, and the persisted properties.

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "ControlProcessState.h"
#include "ControlProperties.h"
#include "DispatchTypes.h"
#include "EventSink.h"
#include "Variant.h"
#include "engine/PlayerEngine.h"

namespace plyrlink {

class PropertyExchange;

class CTunelinkCtrl : private EngineNotifications {
 public:
  // An engine on the devices the process environment names (PLYRLINK_DEVICE).
  CTunelinkCtrl();
  // An engine supplied by the caller (tests, embedders).
  explicit CTunelinkCtrl(std::unique_ptr<PlayerEngine> engine);
  ~CTunelinkCtrl() override;
  CTunelinkCtrl(const CTunelinkCtrl&) = delete;
  CTunelinkCtrl& operator=(const CTunelinkCtrl&) = delete;

  // The dispatch interface.
  DispStatus GetIDsOfNames(std::string_view name, Dispid& dispid) const;
  // Arguments in declared order; by-reference arguments receive the outputs.
  DispStatus Invoke(Dispid dispid, InvokeKind kind, std::span<Variant> args, Variant& result);
  // Type information of the dispatch and the event interface.
  static std::vector<MemberDescription> typeInfo(MemberKind kind);

  // The event interface's connection point; the cookie undoes an advise.
  int advise(EventSink* sink);
  void unadvise(int cookie);
  void fire(Dispid event, std::vector<Variant> args = {});

  // The host that shows the control's message boxes, About box and property page.
  void setSite(ControlSite* site);
  ControlSite* site() const { return site_; }

  // Persistence (the container's side).
  void resetToDefaults();
  std::vector<uint8_t> saveBlock();
  // False when the block is not a whole property block; missing fields take their defaults.
  bool loadBlock(std::span<const uint8_t> block);
  void exchange(PropertyExchange& exchange);
  bool modified() const { return modified_; }
  void setModified(bool on = true) { modified_ = on; }
  void setExtent(int32_t width, int32_t height);
  int32_t extentWidth() const { return extentX_; }
  int32_t extentHeight() const { return extentY_; }

  // What members and the operation cycle work on.
  PlayerEngine& engine() { return *engine_; }
  ControlProperties& props() { return props_; }
  std::array<std::string, 3>& songInfo() { return songInfo_; }
  // Stop: the engine's StopRequested, and a note the operation cycle takes (the engine clears its
  // flag when it closes the link).
  void requestStop();
  bool takeStopRequest() { return stopRequest_.exchange(false); }
  // The identification properties and Card from the engine's current values.
  void refreshIdentification();
  // LinkKind from the link properties, as after every property exchange.
  void deriveLinkKind();
  // Every setting the engine takes from the properties (after an exchange).
  void copyPropertiesIntoEngine();

 private:
  void onMessage(const std::string& text) override;
  void onError(int code, const std::string& text) override;
  void onSent(uint32_t current, uint32_t total, double rate) override;
  void onReceived(uint32_t current, uint32_t total, double rate) override;
  void onCopied(uint32_t current, uint32_t total, double rate) override;
  void onConnected() override;
  void onDisconnected() override;

  std::unique_ptr<PlayerEngine> engine_;
  ControlProperties props_;
  std::array<std::string, 3> songInfo_;  // title, album, artist
  std::vector<std::pair<int, EventSink*>> sinks_;
  int nextCookie_ = 1;
  ControlSite* site_ = nullptr;
  bool modified_ = false;
  std::atomic<bool> stopRequest_{false};
  int32_t extentX_;
  int32_t extentY_;
};

// Fires an event on the control that receives every event of the process (if any).
void fireOnEventTarget(Dispid event, std::vector<Variant> args = {});

}  // namespace plyrlink
