#include "TunelinkCtrl.h"

#include <algorithm>
#include <utility>

#include "link/ErrorCodes.h"

namespace plyrlink {

namespace {
// 32 pixels at 96 dots per inch, in hundredths of a millimetre.
constexpr int32_t kDefaultExtent = 847;

Variant progress(uint32_t value) { return Variant::i4(static_cast<int32_t>(value)); }
}  // namespace

void fireOnEventTarget(Dispid event, std::vector<Variant> args) {
  if (CTunelinkCtrl* target = controlProcessState().EventTarget)
    target->fire(event, std::move(args));
}

CTunelinkCtrl::CTunelinkCtrl() : CTunelinkCtrl(std::make_unique<PlayerEngine>()) {}

CTunelinkCtrl::CTunelinkCtrl(std::unique_ptr<PlayerEngine> engine)
    : engine_(std::move(engine)), extentX_(kDefaultExtent), extentY_(kDefaultExtent) {
  engine_->setNotifications(this);
  ControlProcessState& state = controlProcessState();
  state.connectionMode = ConnectionMode::PerCall;
  state.EventTarget = this;
  resetToDefaults();
  modified_ = false;
}

CTunelinkCtrl::~CTunelinkCtrl() {
  // The engine closes the link as it goes; its last reports have nobody left to reach.
  engine_->setNotifications(nullptr);
  engine_.reset();
  if (controlProcessState().EventTarget == this) controlProcessState().EventTarget = nullptr;
}

int CTunelinkCtrl::advise(EventSink* sink) {
  if (!sink) return 0;
  sinks_.emplace_back(nextCookie_, sink);
  return nextCookie_++;
}

void CTunelinkCtrl::unadvise(int cookie) {
  std::erase_if(sinks_, [cookie](const auto& entry) { return entry.first == cookie; });
}

void CTunelinkCtrl::fire(Dispid event, std::vector<Variant> args) {
  // A handler may unadvise while the event is delivered.
  const auto sinks = sinks_;
  for (const auto& entry : sinks) entry.second->onEvent(event, args);
}

void CTunelinkCtrl::setSite(ControlSite* site) {
  site_ = site;
  engine_->setControlSite(site);
}

void CTunelinkCtrl::setExtent(int32_t width, int32_t height) {
  extentX_ = width;
  extentY_ = height;
  modified_ = true;
}

void CTunelinkCtrl::requestStop() {
  stopRequest_ = true;
  engine_->StopRequested = 1;
}

void CTunelinkCtrl::refreshIdentification() {
  const ProcessState& p = engine_->process();
  props_.PlayerVersion = p.playerVersion;
  props_.PlayerDate = p.playerDate;
  props_.PlayerModel = p.playerModel;
  props_.Card = p.cardPresent;
}

void CTunelinkCtrl::deriveLinkKind() {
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
  props_.Card = e.process().cardPresent;
  e.port().setF2rOld(props_.F2ROLD);
  e.transferState().usbIcg = static_cast<uint32_t>(props_.USBICG);
  e.process().eccMode = props_.PlayerECC;
  e.transferState().usbIbg = static_cast<uint32_t>(props_.USBIBG);
  e.AutoRefresh = props_.AutoRefresh;
  e.model.pathListing = props_.FAT;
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
  fireOnEventTarget(event::kOnMessage, {Variant::string(text)});
}

void CTunelinkCtrl::onError(int code, const std::string& text) {
  if (isNoRetryCode(code)) controlProcessState().FatalErrorSeen = true;
  fireOnEventTarget(event::kOnError, {Variant::i4(code), Variant::string(text)});
}

void CTunelinkCtrl::onSent(uint32_t current, uint32_t total, double rate) {
  fireOnEventTarget(event::kOnSend, {progress(current), progress(total), Variant::r8(rate)});
}

void CTunelinkCtrl::onReceived(uint32_t current, uint32_t total, double rate) {
  fireOnEventTarget(event::kOnReceive, {progress(current), progress(total), Variant::r8(rate)});
}

void CTunelinkCtrl::onCopied(uint32_t current, uint32_t total, double rate) {
  fireOnEventTarget(event::kOnCopy, {progress(current), progress(total), Variant::r8(rate)});
}

void CTunelinkCtrl::onConnected() { fireOnEventTarget(event::kOnConnected); }

void CTunelinkCtrl::onDisconnected() { fireOnEventTarget(event::kOnDisconnected); }

}  // namespace plyrlink
