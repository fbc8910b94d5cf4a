/*
 * Carries work from the container to one embedded engine and the engine's reports back as events.
 * A ControlTurn gives a thread the link and the engine, and taking it applies the settings that
 * property puts have queued. The engine's callbacks end in fire, which copies the sink list and
 * calls each sink under that sink's own lock. Properties, queued settings and sinks have separate
 * mutexes, so a put or an advise need not wait for a running member to finish.
 */
#include "TunelinkCtrl.h"

#include <algorithm>
#include <utility>

#include "PropertiesFromEngine.h"
#include "link/ErrorCodes.h"

namespace plyrlink {

namespace {
// 32 pixels at 96 dots per inch, in hundredths of a millimetre.
constexpr int32_t kDefaultExtent = 847;

// Events carry the counts as I4 while the engine reports them unsigned; values up to 2147483647
// pass unchanged.
Variant progress(uint32_t value) { return Variant::i4(static_cast<int32_t>(value)); }
}  // namespace

// A sink with what its deliveries and unadvise share: a delivery holds the lock while it calls
// the sink (recursive: a sink may be called again from inside its own handler).
struct CTunelinkCtrl::SinkSlot {
  // advise builds a slot from the cookie and the sink in this order, so these two must stay the
  // first members.
  int cookie;
  std::shared_ptr<EventSink> sink;
  std::recursive_mutex delivering;
  bool advised = true;  // under delivering
};

// Both constructors take the link first and the control second; a reversed order in one of them
// could deadlock two threads. The mutexes are recursive, so a member may take the turn again on
// its own thread.
ControlTurn::ControlTurn(CTunelinkCtrl& ctrl)
    : link_(controlProcessState().linkTurn), own_(ctrl.turn_) {
  ctrl.applyQueuedSettings();
}

ControlTurn::ControlTurn(CTunelinkCtrl& ctrl, std::try_to_lock_t)
    : link_(controlProcessState().linkTurn, std::try_to_lock) {
  // Without the link the control's own mutex is not tried, own_ stays empty and owns() is false.
  if (!link_.owns_lock()) return;
  own_ = std::unique_lock(ctrl.turn_, std::try_to_lock);
  if (own_.owns_lock()) ctrl.applyQueuedSettings();
}

CTunelinkCtrl::CTunelinkCtrl() : CTunelinkCtrl(std::make_unique<PlayerEngine>()) {}

CTunelinkCtrl::CTunelinkCtrl(std::unique_ptr<PlayerEngine> engine)
    : engine_(std::move(engine)), extentX_(kDefaultExtent), extentY_(kDefaultExtent) {
  engine_->setNotifications(this);
  controlProcessState().connectionMode = ConnectionMode::PerCall;
  resetToDefaults();
  // Cleared last, so that a new control counts as unmodified whatever setting the defaults did to
  // the flag.
  modified_ = false;
}

CTunelinkCtrl::~CTunelinkCtrl() {
  // The engine closes the link as it goes; its last reports have nobody left to reach.
  engine_->setNotifications(nullptr);
  // engine_ is the first member declared and would otherwise be destroyed last, after the
  // properties, mutexes and sinks; here they all still exist while it closes.
  engine_.reset();
}

int CTunelinkCtrl::advise(std::shared_ptr<EventSink> sink) {
  // Cookies start at 1 and count up, so 0 can stand for a refused sink.
  if (!sink) return 0;
  std::lock_guard lock(sinksMutex_);
  const int cookie = nextCookie_++;
  sinks_.push_back(std::make_shared<SinkSlot>(cookie, std::move(sink)));
  return cookie;
}

void CTunelinkCtrl::unadvise(int cookie) {
  std::shared_ptr<SinkSlot> slot;
  {
    std::lock_guard lock(sinksMutex_);
    const auto found = std::find_if(sinks_.begin(), sinks_.end(),
                                    [cookie](const auto& s) { return s->cookie == cookie; });
    if (found == sinks_.end()) return;
    slot = *found;
    sinks_.erase(found);
  }
  // sinksMutex_ is released before this wait, because a handler running under the slot's lock may
  // itself call advise or unadvise. A sink that unadvises from its own handler passes, as the lock
  // is recursive.
  std::lock_guard delivery(slot->delivering);
  // A fire that copied the list before the erase still holds this slot; the flag makes it skip the
  // sink.
  slot->advised = false;
}

void CTunelinkCtrl::fire(Dispid event, std::vector<Variant> args) noexcept {
  try {
    std::vector<std::shared_ptr<SinkSlot>> sinks;
    {
      std::lock_guard lock(sinksMutex_);
      // Delivery works on a copy, so handlers may change the list meanwhile; a sink advised during
      // an event first hears the next one.
      sinks = sinks_;
    }
    for (const auto& slot : sinks) {
      std::lock_guard delivery(slot->delivering);
      if (!slot->advised) continue;
      try {
        slot->sink->onEvent(event, args);
      } catch (...) {
        // A container's handler failing is no reason to abandon the operation or the others.
      }
    }
  } catch (...) {
    // Out of memory for the list of sinks: the event is lost, the operation goes on.
  }
}

void CTunelinkCtrl::queueEngineSetting(void (*apply)(CTunelinkCtrl&)) {
  {
    std::lock_guard lock(queuedMutex_);
    queued_.push_back(apply);
  }
  // Taking the turn is enough, since its constructor applies the queue, including the entry just
  // added. The queue's lock must be free by then because it is not recursive. If another thread
  // has the turn, the entry stays queued.
  ControlTurn turn(*this, std::try_to_lock);
}

void CTunelinkCtrl::applyQueuedSettings() {
  std::vector<void (*)(CTunelinkCtrl&)> settings;
  {
    std::lock_guard lock(queuedMutex_);
    // Swapped out so that the settings run without the queue's lock. The property table's
    // functions carry no value but read the property when they run: Retry put to 3 and then 5
    // during a long member gives two entries that both hand over 5.
    settings.swap(queued_);
  }
  for (auto apply : settings) apply(*this);
}

void CTunelinkCtrl::setSite(ControlSite* site) {
  // The control only borrows the site and does not delete it.
  site_ = site;
  engine_->setControlSite(site);
}

void CTunelinkCtrl::setExtent(int32_t width, int32_t height) {
  extentX_ = width;
  extentY_ = height;
  modified_ = true;
}

// Takes no lock, so it gets through while a member on another thread holds the turn.
void CTunelinkCtrl::requestStop() {
  stopRequest_ = true;
  engine_->StopRequested = 1;
}

void CTunelinkCtrl::refreshIdentification() {
  const ProcessState& p = engine_->process();
  // This lock covers the properties only; the engine's state is guarded by the turn the caller
  // must hold.
  std::lock_guard lock(propertiesMutex_);
  copyPlayerIdentification(props_, p);
  props_.Card = p.cardPresent;
}

void CTunelinkCtrl::deriveLinkKind() {
  std::lock_guard lock(propertiesMutex_);
  // The first flag set in this order wins, so ECP and USB together give ECP; with none set the
  // link is ECP too.
  if (props_.ECP)
    engine_->LinkKind = kLinkEcp;
  else if (props_.EPP)
    engine_->LinkKind = kLinkEpp;
  else if (props_.Byte)
    engine_->LinkKind = kLinkByte;
  else if (props_.USB)
    engine_->LinkKind = kLinkUsb;
  else
    engine_->LinkKind = kLinkEcp;
}

void CTunelinkCtrl::copyPropertiesIntoEngine() {
  PlayerEngine& e = *engine_;
  std::lock_guard lock(propertiesMutex_);
  // Goes the other way from the lines below: the property takes the engine's value.
  props_.Card = e.process().cardPresent;
  e.port().setF2rOld(props_.F2ROLD);
  e.transferState().usbIcg = static_cast<uint32_t>(props_.USBICG);
  e.process().eccMode = props_.PlayerECC;
  e.transferState().usbIbg = static_cast<uint32_t>(props_.USBIBG);
  e.AutoRefresh = props_.AutoRefresh;
  // The only place where FAT reaches the engine, as its table entry has no apply function.
  e.model.listsByPath = props_.FAT;
  // Locks the properties a second time on this thread, which works because propertiesMutex_ is
  // recursive.
  deriveLinkKind();
  e.Sc4ToWav = props_.SC4ToWAV;
  e.m_ignoreVersion = 0;
  e.DockingStation = props_.DockingStation;
  e.LptNumber = props_.LPTID;
  e.RetryCount = props_.Retry;
  // Stored values reach the engine as they are; only setting a property clamps it.
  e.ConnectTimeout = static_cast<uint32_t>(props_.ConTimeOut);
  e.ReadTimeout = static_cast<uint32_t>(props_.ReadTimeOut);
  e.WriteTimeout = static_cast<uint32_t>(props_.WriteTimeOut);
  e.EraseTimeout = static_cast<uint32_t>(props_.EraseTimeOut);
  e.RenameTimeout = static_cast<uint32_t>(props_.RenameTimeOut);
  e.FormatTimeout = static_cast<uint32_t>(props_.FormatTimeOut);
  e.FileInfoTimeout = static_cast<uint32_t>(props_.FileInfoTimeOut);
  e.ReplaceTimeout = static_cast<uint32_t>(props_.ReplaceTimeOut);
  e.DelayedByte = props_.DelayedByte;
}

void CTunelinkCtrl::onMessage(const std::string& text) {
  fire(event::kOnMessage, {Variant::string(text)});
}

void CTunelinkCtrl::onError(int code, const std::string& text) {
  // Noted before the event fires, so the flag is already up when a container's handler runs.
  if (isNoRetryCode(code)) controlProcessState().FatalErrorSeen = true;
  fire(event::kOnError, {Variant::i4(code), Variant::string(text)});
}

void CTunelinkCtrl::onSent(uint32_t current, uint32_t total, double rate) {
  fire(event::kOnSend, {progress(current), progress(total), Variant::r8(rate)});
}

void CTunelinkCtrl::onReceived(uint32_t current, uint32_t total, double rate) {
  fire(event::kOnReceive, {progress(current), progress(total), Variant::r8(rate)});
}

void CTunelinkCtrl::onCopied(uint32_t current, uint32_t total, double rate) {
  fire(event::kOnCopy, {progress(current), progress(total), Variant::r8(rate)});
}

void CTunelinkCtrl::onConnected() { fire(event::kOnConnected); }

void CTunelinkCtrl::onDisconnected() { fire(event::kOnDisconnected); }

}  // namespace plyrlink
