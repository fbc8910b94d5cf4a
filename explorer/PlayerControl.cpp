/*
 * Wraps one plyrlink client in Qt types. create() makes the client and loads its stored properties
 * before a PlayerControl exists, so a caller gets either a control that took them or null. After
 * that the methods forward to the client, converting strings in both directions and fixing the
 * memory argument to the external one. setEvents() does the same conversion for the callbacks.
 */
#include "PlayerControl.h"

#include "FormPropertyBlock.h"

namespace explorer {
namespace {

// The methods named after the external memory pass this constant, so their callers never choose a
// memory.
constexpr plyrlink::Memory kCard = plyrlink::Memory::External;

// The argument's type picks the overload. Both directions use UTF-8, so a name outside ASCII
// survives the round trip.
std::string text(const QString& value) { return value.toStdString(); }
QString text(const std::string& value) { return QString::fromStdString(value); }

}  // namespace

std::unique_ptr<PlayerControl> PlayerControl::create(QString* error) {
  std::unique_ptr<plyrlink::Client> client;
  try {
    client = std::make_unique<plyrlink::Client>();
  } catch (const plyrlink::ClientError& refused) {
    // The client's constructor reports failure by throwing; here that becomes null plus a message.
    // error may be null, and it is left untouched on success.
    if (error)
      *error = QStringLiteral("The player control could not be created (result %1).")
                   .arg(refused.result());
    return nullptr;
  }
  // On failure the client is still owned by the local pointer, so returning null also destroys it.
  if (plyrlink_load(client->handle(), kFormPropertyBlock.data(),
                    static_cast<uint32_t>(kFormPropertyBlock.size())) != PLYRLINK_OK) {
    if (error) *error = QStringLiteral("The player control did not take its stored properties.");
    return nullptr;
  }
  return std::unique_ptr<PlayerControl>(new PlayerControl(std::move(client)));
}

PlayerControl::PlayerControl(std::unique_ptr<plyrlink::Client> client)
    : client_(std::move(client)) {}

PlayerControl::~PlayerControl() = default;

void PlayerControl::setEvents(ControlEvents events) {
  plyrlink::ClientEvents typed;
  // A handler is wrapped only when it is set. A wrapper around an empty function would itself
  // count as set, and calling it would throw std::bad_function_call.
  if (events.onError)
    typed.onError = [handler = events.onError](int32_t code, const std::string& message) {
      handler(code, text(message));
    };
  if (events.onMessage)
    typed.onMessage = [handler = events.onMessage](const std::string& message) {
      handler(text(message));
    };
  // The control's counts are bytes of files the player holds: they fit the window's numbers.
  auto progress = [](const std::function<void(int32_t, int32_t, double)>& handler) {
    // The handler is captured by copy, because events is gone once setEvents() returns.
    return [handler](const plyrlink::Progress& p) {
      handler(static_cast<int32_t>(p.current), static_cast<int32_t>(p.total), p.rate);
    };
  };
  if (events.onReceive) typed.onReceive = progress(events.onReceive);
  if (events.onSend) typed.onSend = progress(events.onSend);
  if (events.onCopy) typed.onCopy = progress(events.onCopy);
  // This one needs no conversion and is assigned as it is, so an empty handler stays empty.
  typed.onStop = events.onStop;
  if (events.onMessageBox)
    typed.onMessageBox = [handler = events.onMessageBox](const std::string& message,
                                                         const std::string& caption) {
      handler(text(message), text(caption));
    };
  client_->setEvents(std::move(typed));
}

std::vector<uint32_t> PlayerControl::usbDeviceTable() {
  uint32_t count = 0;
  // The first call offers no room and is made only to learn the count; a result other than "buffer
  // too small", success included, gives an empty table.
  if (plyrlink_usb_device_table(nullptr, 0, &count) != PLYRLINK_E_BUFFERTOOSMALL) return {};
  std::vector<uint32_t> ids(count);
  if (plyrlink_usb_device_table(ids.data(), count, &count) != PLYRLINK_OK) return {};
  // The second call writes count again, and the table is cut to it: with room for 3 and 2
  // reported, 2 identifiers are returned.
  ids.resize(count);
  return ids;
}

bool PlayerControl::CheckPlayer() { return client_->checkPlayer(); }
void PlayerControl::Disconnect() { client_->disconnect(); }
bool PlayerControl::SetWindowHandle(int32_t handle) { return client_->setWindowHandle(handle); }
// Operations::requestStop() calls this while an operation's thread may be inside another control
// call. A lock added around the client's calls would have to leave this one out, or Stop would
// wait for the very call it is to end.
void PlayerControl::Stop() { client_->stop(); }
int32_t PlayerControl::DeviceChange(int32_t eventCode) { return client_->deviceChange(eventCode); }
bool PlayerControl::RefreshExternalMemory() { return client_->refresh(kCard); }
int32_t PlayerControl::GetFileCountInExternalMemory() { return client_->fileCount(kCard); }
QString PlayerControl::GetFileNameInExternalMemory(int32_t index) {
  return text(client_->fileName(kCard, index));
}
int32_t PlayerControl::GetFileSizeInExternalMemory(int32_t index) {
  return client_->fileSize(kCard, index);
}
QDateTime PlayerControl::GetFileDateTimeInExternalMemory(int32_t index) {
  plyrlink::FileDate date;
  plyrlink::FileTime time;
  // Both halves are needed: if either call fails the result is an invalid QDateTime, and the time
  // is not asked for once the date has failed.
  if (!client_->fileDate(kCard, index, date) || !client_->fileTime(kCard, index, time)) return {};
  return QDateTime(QDate(date.year, date.month, date.day),
                   QTime(time.hour, time.minute, time.second));
}
// The window shows the control's figures as the control gives them, signed.
int32_t PlayerControl::GetFreeSpaceInExternalMemory() {
  // A figure above 2147483647 would come out negative: 3000000000 becomes -1294967296.
  return static_cast<int32_t>(client_->freeSpace(kCard));
}
int32_t PlayerControl::GetTotalSpaceInExternalMemory() {
  return static_cast<int32_t>(client_->totalSpace(kCard));
}
bool PlayerControl::CopyToExternalMemory(const QString& source, const QString& target) {
  return client_->copyTo(kCard, text(source), text(target));
}
bool PlayerControl::CopyFromExternalMemory(const QString& source, const QString& target) {
  return client_->copyFrom(kCard, text(source), text(target));
}
bool PlayerControl::DeleteFileInExternalMemory(const QString& name) {
  return client_->deleteFile(kCard, text(name));
}
bool PlayerControl::FormatExternalMemory() { return client_->format(kCard); }
bool PlayerControl::RenameInExternalMemory(const QString& from, const QString& to) {
  return client_->rename(kCard, text(from), text(to));
}
bool PlayerControl::ReplaceInExternalMemory(const QString& name, int32_t position) {
  return client_->replace(kCard, text(name), position);
}

// Name serves as the getter's name, the setter's suffix and the client's property key, so the
// three must be spelled alike.
#define PLAYER_PROPERTY(Type, Name)                                             \
  Type PlayerControl::Name() { return client_->get(plyrlink::property::Name); } \
  void PlayerControl::set##Name(Type value) { client_->set(plyrlink::property::Name, value); }

// The Retry line below, for example, defines Retry() and setRetry(int32_t), the setter RetryScope
// uses, both on plyrlink::property::Retry.
PLAYER_PROPERTY(int32_t, ConTimeOut)
PLAYER_PROPERTY(int32_t, FormatTimeOut)
PLAYER_PROPERTY(int32_t, WriteTimeOut)
PLAYER_PROPERTY(int32_t, ReadTimeOut)
PLAYER_PROPERTY(int32_t, EraseTimeOut)
PLAYER_PROPERTY(int32_t, FileInfoTimeOut)
PLAYER_PROPERTY(int32_t, Retry)
PLAYER_PROPERTY(int32_t, ReplaceTimeOut)
PLAYER_PROPERTY(int32_t, RenameTimeOut)
PLAYER_PROPERTY(int32_t, USBICG)
PLAYER_PROPERTY(int32_t, USBIBG)
PLAYER_PROPERTY(bool, ECP)
PLAYER_PROPERTY(bool, EPP)
PLAYER_PROPERTY(bool, Byte)
PLAYER_PROPERTY(bool, USB)
PLAYER_PROPERTY(bool, SC4ToWAV)
PLAYER_PROPERTY(bool, AutoRefresh)
#undef PLAYER_PROPERTY

bool PlayerControl::Card() { return client_->get(plyrlink::property::Card); }
// The versions have a getter only and need the conversion to QString, so they stand outside the
// macro.
QString PlayerControl::PlayerVersion() {
  return text(client_->get(plyrlink::property::PlayerVersion));
}
QString PlayerControl::StationVersion() {
  return text(client_->get(plyrlink::property::StationVersion));
}

}  // namespace explorer
