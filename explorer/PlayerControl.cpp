#include "PlayerControl.h"

#include <QByteArray>
#include <deque>
#include <vector>

#include "FormPropertyBlock.h"
#include "plyrlink.h"
#include "plyrlink_members.h"

namespace explorer {

// The arguments of one call, in their declared order; keeps the texts they point to alive.
struct PlayerControl::Call {
  std::vector<plyrlink_variant> args;
  std::deque<QByteArray> texts;

  Call& text(const QString& value) {
    texts.push_back(value.toUtf8());
    plyrlink_variant v{};
    v.type = PLYRLINK_VT_STRING;
    v.str = texts.back().constData();
    args.push_back(v);
    return *this;
  }
  Call& i4(int32_t value) {
    plyrlink_variant v{};
    v.type = PLYRLINK_VT_I4;
    v.i4 = value;
    args.push_back(v);
    return *this;
  }
  Call& boolean(bool value) {
    plyrlink_variant v{};
    v.type = PLYRLINK_VT_BOOL;
    v.i4 = value ? 1 : 0;
    args.push_back(v);
    return *this;
  }
};

namespace {

plyrlink_variant invoke(plyrlink_control* control, int32_t dispid, int32_t kind,
                        std::vector<plyrlink_variant>& args) {
  plyrlink_variant result{};
  const int32_t status = plyrlink_invoke(control, dispid, kind, args.data(),
                                         static_cast<uint32_t>(args.size()), &result);
  if (status != PLYRLINK_OK)
    throw ControlCallError("the control refused member " + std::to_string(dispid) + " (result " +
                           std::to_string(status) + ")");
  return result;
}

}  // namespace

std::unique_ptr<PlayerControl> PlayerControl::create(QString* error) {
  plyrlink_control* control = nullptr;
  const int32_t created = plyrlink_create(kProgId, &control);
  if (created != PLYRLINK_OK || control == nullptr) {
    if (error)
      *error = QStringLiteral("The player control could not be created (result %1).").arg(created);
    return nullptr;
  }
  if (plyrlink_load(control, kFormPropertyBlock.data(),
                    static_cast<uint32_t>(kFormPropertyBlock.size())) != PLYRLINK_OK) {
    plyrlink_release(control);
    if (error) *error = QStringLiteral("The player control did not take its stored properties.");
    return nullptr;
  }
  return std::unique_ptr<PlayerControl>(new PlayerControl(control));
}

PlayerControl::PlayerControl(plyrlink_control* control) : control_(control) {}

PlayerControl::~PlayerControl() {
  if (cookie_ != 0) plyrlink_unadvise(control_, cookie_);
  plyrlink_set_site(control_, nullptr, nullptr);
  plyrlink_release(control_);
}

void PlayerControl::setEvents(ControlEvents events) {
  if (cookie_ != 0) plyrlink_unadvise(control_, cookie_);
  cookie_ = 0;
  events_ = std::move(events);
  plyrlink_advise(
      control_,
      [](void* context, int32_t dispid, const plyrlink_variant* args, uint32_t count) {
        deliver(context, dispid, args, count);
      },
      this, &cookie_);
  plyrlink_set_site(
      control_,
      [](void* context, const char* text, const char* caption) {
        const auto& handler = static_cast<PlayerControl*>(context)->events_.onMessageBox;
        if (handler) handler(QString::fromUtf8(text), QString::fromUtf8(caption));
      },
      this);
}

void PlayerControl::deliver(void* context, int32_t dispid, const void* rawArgs, uint32_t count) {
  const auto& events = static_cast<PlayerControl*>(context)->events_;
  const auto* args = static_cast<const plyrlink_variant*>(rawArgs);
  auto text = [&](uint32_t i) {
    return i < count && args[i].str ? QString::fromUtf8(args[i].str) : QString();
  };
  auto i4 = [&](uint32_t i) { return i < count ? args[i].i4 : 0; };
  auto r8 = [&](uint32_t i) { return i < count ? args[i].r8 : 0.0; };
  switch (dispid) {
    case PLYRLINK_EVENT_OnError:
      if (events.onError) events.onError(i4(0), text(1));
      break;
    case PLYRLINK_EVENT_OnMessage:
      if (events.onMessage) events.onMessage(text(0));
      break;
    case PLYRLINK_EVENT_OnReceive:
      if (events.onReceive) events.onReceive(i4(0), i4(1), r8(2));
      break;
    case PLYRLINK_EVENT_OnSend:
      if (events.onSend) events.onSend(i4(0), i4(1), r8(2));
      break;
    case PLYRLINK_EVENT_OnCopy:
      if (events.onCopy) events.onCopy(i4(0), i4(1), r8(2));
      break;
    case PLYRLINK_EVENT_OnStop:
      if (events.onStop) events.onStop();
      break;
    default:
      break;
  }
}

namespace {

bool callBool(plyrlink_control* c, int32_t dispid, std::vector<plyrlink_variant> args = {}) {
  return invoke(c, dispid, PLYRLINK_METHOD, args).i4 != 0;
}
int32_t callLong(plyrlink_control* c, int32_t dispid, std::vector<plyrlink_variant> args = {}) {
  return invoke(c, dispid, PLYRLINK_METHOD, args).i4;
}
int32_t getLong(plyrlink_control* c, int32_t dispid) {
  std::vector<plyrlink_variant> none;
  return invoke(c, dispid, PLYRLINK_PROPERTYGET, none).i4;
}
bool getBool(plyrlink_control* c, int32_t dispid) { return getLong(c, dispid) != 0; }
QString getText(plyrlink_control* c, int32_t dispid) {
  std::vector<plyrlink_variant> none;
  const plyrlink_variant result = invoke(c, dispid, PLYRLINK_PROPERTYGET, none);
  return result.str ? QString::fromUtf8(result.str) : QString();
}
void putLong(plyrlink_control* c, int32_t dispid, int32_t value) {
  std::vector<plyrlink_variant> args(1);
  args[0].type = PLYRLINK_VT_I4;
  args[0].i4 = value;
  invoke(c, dispid, PLYRLINK_PROPERTYPUT, args);
}
void putBool(plyrlink_control* c, int32_t dispid, bool value) {
  std::vector<plyrlink_variant> args(1);
  args[0].type = PLYRLINK_VT_BOOL;
  args[0].i4 = value ? 1 : 0;
  invoke(c, dispid, PLYRLINK_PROPERTYPUT, args);
}

}  // namespace

bool PlayerControl::CheckPlayer() { return callBool(control_, PLYRLINK_DISPID_CheckPlayer); }

void PlayerControl::Disconnect() {
  std::vector<plyrlink_variant> none;
  invoke(control_, PLYRLINK_DISPID_Disconnect, PLYRLINK_METHOD, none);
}

bool PlayerControl::SetWindowHandle(int32_t handle) {
  Call call;
  call.i4(handle);
  return callBool(control_, PLYRLINK_DISPID_SetWindowHandle, call.args);
}

int32_t PlayerControl::DeviceChange(int32_t eventCode) {
  return plyrlink_device_change(control_, eventCode);
}

std::vector<uint32_t> PlayerControl::usbDeviceTable() {
  uint32_t count = 0;
  if (plyrlink_usb_device_table(nullptr, 0, &count) != PLYRLINK_E_BUFFERTOOSMALL) return {};
  std::vector<uint32_t> ids(count);
  if (plyrlink_usb_device_table(ids.data(), count, &count) != PLYRLINK_OK) return {};
  ids.resize(count);
  return ids;
}

void PlayerControl::Stop() {
  std::vector<plyrlink_variant> none;
  invoke(control_, PLYRLINK_DISPID_Stop, PLYRLINK_METHOD, none);
}

bool PlayerControl::RefreshExternalMemory() {
  return callBool(control_, PLYRLINK_DISPID_RefreshExternalMemory);
}

int32_t PlayerControl::GetFileCountInExternalMemory() {
  return callLong(control_, PLYRLINK_DISPID_GetFileCountInExternalMemory);
}

QString PlayerControl::GetFileNameInExternalMemory(int32_t index) {
  Call call;
  call.i4(index);
  const plyrlink_variant result =
      invoke(control_, PLYRLINK_DISPID_GetFileNameInExternalMemory, PLYRLINK_METHOD, call.args);
  return result.str ? QString::fromUtf8(result.str) : QString();
}

int32_t PlayerControl::GetFileSizeInExternalMemory(int32_t index) {
  Call call;
  call.i4(index);
  return callLong(control_, PLYRLINK_DISPID_GetFileSizeInExternalMemory, call.args);
}

int32_t PlayerControl::GetFreeSpaceInExternalMemory() {
  return callLong(control_, PLYRLINK_DISPID_GetFreeSpaceInExternalMemory);
}

int32_t PlayerControl::GetTotalSpaceInExternalMemory() {
  return callLong(control_, PLYRLINK_DISPID_GetTotalSpaceInExternalMemory);
}

bool PlayerControl::CopyToExternalMemory(const QString& source, const QString& target) {
  Call call;
  call.text(source).text(target);
  return callBool(control_, PLYRLINK_DISPID_CopyToExternalMemory, call.args);
}

bool PlayerControl::CopyFromExternalMemory(const QString& source, const QString& target) {
  Call call;
  call.text(source).text(target);
  return callBool(control_, PLYRLINK_DISPID_CopyFromExternalMemory, call.args);
}

bool PlayerControl::DeleteFileInExternalMemory(const QString& name) {
  Call call;
  call.text(name);
  return callBool(control_, PLYRLINK_DISPID_DeleteFileInExternalMemory, call.args);
}

bool PlayerControl::FormatExternalMemory() {
  return callBool(control_, PLYRLINK_DISPID_FormatExternalMemory);
}

bool PlayerControl::RenameInExternalMemory(const QString& from, const QString& to) {
  Call call;
  call.text(from).text(to);
  return callBool(control_, PLYRLINK_DISPID_RenameInExternalMemory, call.args);
}

bool PlayerControl::ReplaceInExternalMemory(const QString& name, int32_t position) {
  Call call;
  call.text(name).i4(position);
  return callBool(control_, PLYRLINK_DISPID_ReplaceInExternalMemory, call.args);
}

#define PLAYER_LONG_PROPERTY(Name)                                                    \
  int32_t PlayerControl::Name() { return getLong(control_, PLYRLINK_DISPID_##Name); } \
  void PlayerControl::set##Name(int32_t value) { putLong(control_, PLYRLINK_DISPID_##Name, value); }
#define PLAYER_BOOL_PROPERTY(Name)                                                 \
  bool PlayerControl::Name() { return getBool(control_, PLYRLINK_DISPID_##Name); } \
  void PlayerControl::set##Name(bool value) { putBool(control_, PLYRLINK_DISPID_##Name, value); }

PLAYER_LONG_PROPERTY(ConTimeOut)
PLAYER_LONG_PROPERTY(FormatTimeOut)
PLAYER_LONG_PROPERTY(WriteTimeOut)
PLAYER_LONG_PROPERTY(ReadTimeOut)
PLAYER_LONG_PROPERTY(EraseTimeOut)
PLAYER_LONG_PROPERTY(FileInfoTimeOut)
PLAYER_LONG_PROPERTY(Retry)
PLAYER_LONG_PROPERTY(ReplaceTimeOut)
PLAYER_LONG_PROPERTY(RenameTimeOut)
PLAYER_LONG_PROPERTY(USBICG)
PLAYER_LONG_PROPERTY(USBIBG)
PLAYER_BOOL_PROPERTY(ECP)
PLAYER_BOOL_PROPERTY(EPP)
PLAYER_BOOL_PROPERTY(Byte)
PLAYER_BOOL_PROPERTY(USB)
PLAYER_BOOL_PROPERTY(SC4ToWAV)
PLAYER_BOOL_PROPERTY(AutoRefresh)

bool PlayerControl::Card() { return getBool(control_, PLYRLINK_DISPID_Card); }
QString PlayerControl::PlayerVersion() { return getText(control_, PLYRLINK_DISPID_PlayerVersion); }
QString PlayerControl::StationVersion() {
  return getText(control_, PLYRLINK_DISPID_StationVersion);
}

}  // namespace explorer
