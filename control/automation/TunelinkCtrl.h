#pragma once
// The player control as its container sees it: properties, methods and events reached by DISPID
// through the dispatch interface, one embedded engine, and the persisted properties.
//
// Threads: Invoke of Stop, property gets and property puts may come from any thread at any time.
// Every other member holds the control's turn (ControlTurn): one at a time per control, and the
// controls of a process take turns on the one link. A put that arrives while another thread has
// the turn changes the property at once and reaches the engine when the running member next
// looks (each attempt of the operation cycle) or when the next member takes the turn. Events
// fire on the thread that runs the member, to this control's sinks only.

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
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
class CTunelinkCtrl;

// The properties, locked for as long as this object lives.
class LockedProperties {
 public:
  LockedProperties(std::recursive_mutex& mutex, ControlProperties& props)
      : lock_(mutex), props_(&props) {}
  ControlProperties* operator->() const { return props_; }
  ControlProperties& operator*() const { return *props_; }

 private:
  std::unique_lock<std::recursive_mutex> lock_;
  ControlProperties* props_;
};

// The right to use a control's engine: the process's turn on the link, then the control's own.
// Taking it hands the engine the property puts that came while another thread had it.
class ControlTurn {
 public:
  explicit ControlTurn(CTunelinkCtrl& ctrl);
  // Only when nobody else has it; owns() tells.
  ControlTurn(CTunelinkCtrl& ctrl, std::try_to_lock_t);
  bool owns() const { return own_.owns_lock(); }

 private:
  std::unique_lock<std::recursive_mutex> link_;
  std::unique_lock<std::recursive_mutex> own_;
};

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

  // The event interface's connection point; the cookie undoes an advise. Once unadvise returns,
  // the sink is called no more: a delivery under way on another thread is waited for.
  int advise(std::shared_ptr<EventSink> sink);
  void unadvise(int cookie);
  // Delivers an event to every sink advised when it starts and not unadvised since; whatever a
  // sink throws stays here.
  void fire(Dispid event, std::vector<Variant> args = {}) noexcept;

  // The host that shows the control's message boxes, About box and property page.
  void setSite(ControlSite* site);
  ControlSite* site() const { return site_; }

  // Persistence (the container's side).
  void resetToDefaults();
  std::vector<uint8_t> saveBlock();
  // False when the block is not a whole property block; missing fields take their defaults.
  bool loadBlock(std::span<const uint8_t> block);
  void exchange(PropertyExchange& exchange);
  bool modified() const { return modified_.load(); }
  void setModified(bool on = true) { modified_ = on; }
  void setExtent(int32_t width, int32_t height);
  int32_t extentWidth() const { return extentX_; }
  int32_t extentHeight() const { return extentY_; }

  // What members and the operation cycle work on.
  PlayerEngine& engine() { return *engine_; }
  LockedProperties props() { return LockedProperties(propertiesMutex_, props_); }
  // What a property put hands the engine, now when the caller has the turn, else later.
  void queueEngineSetting(void (*apply)(CTunelinkCtrl&));
  // The engine settings queued by puts; only with the turn.
  void applyQueuedSettings();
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

  friend class ControlTurn;
  struct SinkSlot;

  std::unique_ptr<PlayerEngine> engine_;
  std::recursive_mutex turn_;
  std::recursive_mutex propertiesMutex_;
  ControlProperties props_;
  std::mutex queuedMutex_;
  std::vector<void (*)(CTunelinkCtrl&)> queued_;
  std::array<std::string, 3> songInfo_;  // title, album, artist
  std::mutex sinksMutex_;
  std::vector<std::shared_ptr<SinkSlot>> sinks_;
  int nextCookie_ = 1;
  ControlSite* site_ = nullptr;
  std::atomic<bool> modified_{false};
  std::atomic<bool> stopRequest_{false};
  int32_t extentX_;
  int32_t extentY_;
};

}  // namespace plyrlink
