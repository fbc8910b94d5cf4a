// The player control for C++ programs: one typed method per member, the memory as an enum, the
// events as typed handlers, and the variants of plyrlink.h marshalled here and nowhere else.
// Header only, over the C ABI, so a program links against libplyrlink alone.
//
// Threads (the control's own contract, see plyrlink.h):
//   - stop(), get() and set() may be called from any thread at any time, also while a method
//     runs on another thread;
//   - every other method waits for a method running on another thread to end;
//   - the handlers given to setEvents run synchronously on the thread that runs the member; call
//     setEvents while no member runs, and do not destroy the Client while one runs.
// Results: the player's failures are false (or 0) results with an OnError event before them; a
// ClientError is thrown only when the control refuses the call itself (a fault of the program).
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <stdexcept>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "plyrlink.h"
#include "plyrlink_errors.h"
#include "plyrlink_members.h"

namespace plyrlink {

// The player's two memories, as the control numbers them.
enum class Memory : int32_t { External = 1, Internal = 2 };

inline const char* memoryName(Memory memory) {
  return memory == Memory::External ? "the card" : "the internal memory";
}

class ClientError : public std::runtime_error {
 public:
  ClientError(const std::string& what, int32_t result)
      : std::runtime_error(what), result_(result) {}
  // The PLYRLINK_E_ result of the refused call.
  int32_t result() const { return result_; }

 private:
  int32_t result_;
};

struct Progress {
  uint32_t current = 0;
  uint32_t total = 0;
  double rate = 0;  // bits per millisecond (bytes per millisecond for a firmware upgrade)
};

// The control's events; an unset handler ignores its event.
struct ClientEvents {
  std::function<void(int32_t code, const std::string& message)> onError;
  std::function<void(const std::string& message)> onMessage;
  std::function<void(const Progress&)> onReceive;
  std::function<void(const Progress&)> onSend;
  std::function<void(const Progress&)> onCopy;
  std::function<void()> onConnected;
  std::function<void()> onDisconnected;
  std::function<void()> onStop;
  // The control's message boxes: a note for the user that does not stop the work.
  std::function<void(const std::string& text, const std::string& caption)> onMessageBox;
};

// A property with the type it is read and written as.
template <typename T>
struct Property {
  int32_t dispid;
};

namespace property {
#define PLYRLINK_PROPERTY(type, name) inline constexpr Property<type> name{PLYRLINK_DISPID_##name};
PLYRLINK_PROPERTY(int32_t, LPTID)
PLYRLINK_PROPERTY(int32_t, ConTimeOut)
PLYRLINK_PROPERTY(int32_t, FormatTimeOut)
PLYRLINK_PROPERTY(int32_t, WriteTimeOut)
PLYRLINK_PROPERTY(int32_t, ReadTimeOut)
PLYRLINK_PROPERTY(int32_t, EraseTimeOut)
PLYRLINK_PROPERTY(int32_t, FileInfoTimeOut)
PLYRLINK_PROPERTY(int32_t, Retry)
PLYRLINK_PROPERTY(int32_t, ReplaceTimeOut)
PLYRLINK_PROPERTY(int32_t, RenameTimeOut)
PLYRLINK_PROPERTY(bool, ECP)
PLYRLINK_PROPERTY(std::string, PlayerVersion)
PLYRLINK_PROPERTY(std::string, PlayerDate)
PLYRLINK_PROPERTY(std::string, PlayerModel)
PLYRLINK_PROPERTY(std::string, StationVersion)
PLYRLINK_PROPERTY(std::string, StationModel)
PLYRLINK_PROPERTY(bool, DelayedByte)
PLYRLINK_PROPERTY(bool, DockingStation)
PLYRLINK_PROPERTY(bool, SC4ToWAV)
PLYRLINK_PROPERTY(bool, USB)
PLYRLINK_PROPERTY(bool, FAT)
PLYRLINK_PROPERTY(int32_t, PlayerMode)
PLYRLINK_PROPERTY(int32_t, PlayerVolume)
PLYRLINK_PROPERTY(int32_t, PlayerOrder)
PLYRLINK_PROPERTY(bool, PlayerCard)
PLYRLINK_PROPERTY(std::string, PlayerFileName)
PLYRLINK_PROPERTY(bool, Byte)
PLYRLINK_PROPERTY(bool, EPP)
PLYRLINK_PROPERTY(int32_t, USBICG)
PLYRLINK_PROPERTY(bool, PlayerECC)
PLYRLINK_PROPERTY(bool, AutoRefresh)
PLYRLINK_PROPERTY(int32_t, USBIBG)
PLYRLINK_PROPERTY(bool, F2ROLD)
PLYRLINK_PROPERTY(bool, Card)
PLYRLINK_PROPERTY(bool, AutoDetectCommunication)
PLYRLINK_PROPERTY(std::string, StationDate)
PLYRLINK_PROPERTY(bool, AutoCodePage)
PLYRLINK_PROPERTY(bool, SelectFontSource)
PLYRLINK_PROPERTY(std::string, FontName)
PLYRLINK_PROPERTY(int32_t, CodePage)
#undef PLYRLINK_PROPERTY
}  // namespace property

struct FileDate {
  int16_t year = 0, month = 0, day = 0;
};
struct FileTime {
  int16_t hour = 0, minute = 0, second = 0;
};

// The arguments of one call in their declared order; keeps the texts they point to alive and
// receives the outputs of by-reference arguments.
class CallArguments {
 public:
  CallArguments() = default;
  // The values point into the texts: a copy would point into the original's.
  CallArguments(const CallArguments&) = delete;
  CallArguments& operator=(const CallArguments&) = delete;
  CallArguments& text(const std::string& value) {
    plyrlink_variant v = typed(PLYRLINK_VT_STRING);
    v.str = texts_.emplace_back(value).c_str();
    values_.push_back(v);
    return *this;
  }
  CallArguments& i4(int32_t value) { return number(PLYRLINK_VT_I4, value); }
  CallArguments& i2(int16_t value) { return number(PLYRLINK_VT_I2, value); }
  CallArguments& boolean(bool value) { return number(PLYRLINK_VT_BOOL, value ? 1 : 0); }
  CallArguments& outputI2() { return number(PLYRLINK_VT_I2 | PLYRLINK_BYREF, 0); }
  CallArguments& outputI4() { return number(PLYRLINK_VT_I4 | PLYRLINK_BYREF, 0); }
  int32_t output(size_t position) const { return values_.at(position).i4; }
  plyrlink_variant* data() { return values_.empty() ? nullptr : values_.data(); }
  uint32_t count() const { return static_cast<uint32_t>(values_.size()); }

 private:
  static plyrlink_variant typed(int32_t type) {
    plyrlink_variant v{};
    v.type = type;
    return v;
  }
  CallArguments& number(int32_t type, int32_t value) {
    plyrlink_variant v = typed(type);
    v.i4 = value;
    values_.push_back(v);
    return *this;
  }

  std::vector<plyrlink_variant> values_;
  std::deque<std::string> texts_;
};

class Client {
 public:
  static constexpr const char* kProgId = "PLYRLINK.PlyrlinkCtrl.1";

  // Creates the control by its ProgID (through the registry file when it is registered); throws
  // ClientError when it cannot be created.
  explicit Client(const char* progid = kProgId) {
    if (const int32_t result = plyrlink_create(progid, &control_); result != PLYRLINK_OK)
      throw ClientError(std::string("unable to create the control ") + progid, result);
  }
  ~Client() { plyrlink_release(control_); }
  Client(const Client&) = delete;
  Client& operator=(const Client&) = delete;

  // The C handle, for the calls of plyrlink.h this class does not wrap.
  plyrlink_control* handle() const { return control_; }

  // Binds the event handlers and the message-box site.
  void setEvents(ClientEvents events) {
    events_ = std::move(events);
    if (!advised_) {
      check(plyrlink_advise(control_, &Client::deliver, this, nullptr), "advise");
      advised_ = true;
    }
    check(plyrlink_set_site(control_, &Client::showMessageBox, this), "set_site");
  }

  // Properties.
  template <typename T>
  T get(Property<T> p) {
    const plyrlink_variant v = invoke(p.dispid, PLYRLINK_PROPERTYGET, nullptr, "a property");
    if constexpr (std::is_same_v<T, std::string>)
      return v.str ? v.str : "";
    else if constexpr (std::is_same_v<T, bool>)
      return v.i4 != 0;
    else
      return v.i4;
  }
  template <typename T>
  void set(Property<T> p, const std::type_identity_t<T>& value) {
    CallArguments args;
    if constexpr (std::is_same_v<T, std::string>)
      args.text(value);
    else if constexpr (std::is_same_v<T, bool>)
      args.boolean(value);
    else
      args.i4(value);
    invoke(p.dispid, PLYRLINK_PROPERTYPUT, &args, "a property");
  }

  // The player and the link.
  bool connect() { return method(PLYRLINK_DISPID_Connect); }
  void disconnect() { method(PLYRLINK_DISPID_Disconnect); }
  bool checkPlayer() { return method(PLYRLINK_DISPID_CheckPlayer); }
  bool getPlayerStatus() { return method(PLYRLINK_DISPID_GetPlayerStatus); }
  std::string getPlayerVersion() { return textMethod(PLYRLINK_DISPID_GetPlayerVersion); }
  std::string getDockingStationVersion() {
    return textMethod(PLYRLINK_DISPID_GetDockingStationVersion);
  }
  bool setTimerInPD() { return method(PLYRLINK_DISPID_SetTimerInPD); }
  bool firmwareUpgrade(const std::string& file) {
    return method(PLYRLINK_DISPID_FirmwareUpgrade, CallArguments().text(file));
  }
  bool registerDeviceSystemFont(const std::string& fontFile, int32_t code) {
    return method(PLYRLINK_DISPID_RegisterDeviceSystemFont,
                  CallArguments().text(fontFile).i4(code));
  }
  bool convertSC4ToWAV(const std::string& source, const std::string& target) {
    return method(PLYRLINK_DISPID_ConvertSC4ToWAV, CallArguments().text(source).text(target));
  }
  bool setWindowHandle(int32_t window) {
    return method(PLYRLINK_DISPID_SetWindowHandle, CallArguments().i4(window));
  }
  // Ends the running member at its next check; from any thread.
  void stop() { method(PLYRLINK_DISPID_Stop); }
  // A device event forwarded by the host; the control's answer.
  int32_t deviceChange(int32_t eventCode) { return plyrlink_device_change(control_, eventCode); }

  // A memory's listing.
  bool refresh(Memory m) {
    return method(
        pick(m, PLYRLINK_DISPID_RefreshExternalMemory, PLYRLINK_DISPID_RefreshInternalMemory));
  }
  bool listDirectory(Memory m, const std::string& path) {
    return method(
        pick(m, PLYRLINK_DISPID_ListDirInExternalMemory, PLYRLINK_DISPID_ListDirInInternalMemory),
        CallArguments().text(path));
  }
  int32_t fileCount(Memory m) {
    return number(pick(m, PLYRLINK_DISPID_GetFileCountInExternalMemory,
                       PLYRLINK_DISPID_GetFileCountInInternalMemory));
  }
  std::string fileName(Memory m, int32_t index) {
    return textMethod(pick(m, PLYRLINK_DISPID_GetFileNameInExternalMemory,
                           PLYRLINK_DISPID_GetFileNameInInternalMemory),
                      CallArguments().i4(index));
  }
  std::string shortName(Memory m, int32_t index) {
    return textMethod(pick(m, PLYRLINK_DISPID_GetShortNameInExternalMemory,
                           PLYRLINK_DISPID_GetShortNameInInternalMemory),
                      CallArguments().i4(index));
  }
  int32_t fileSize(Memory m, int32_t index) {
    return number(pick(m, PLYRLINK_DISPID_GetFileSizeInExternalMemory,
                       PLYRLINK_DISPID_GetFileSizeInInternalMemory),
                  CallArguments().i4(index));
  }
  int16_t fileAttributes(Memory m, int32_t index) {
    return static_cast<int16_t>(number(pick(m, PLYRLINK_DISPID_GetFileAttrInExternalMemory,
                                            PLYRLINK_DISPID_GetFileAttrInInternalMemory),
                                       CallArguments().i4(index)));
  }
  bool isDirectory(int16_t attributes) {
    return method(PLYRLINK_DISPID_IsDirectory, CallArguments().i2(attributes));
  }
  bool fileDate(Memory m, int32_t index, FileDate& date) {
    CallArguments args;
    args.i4(index).outputI2().outputI2().outputI2();
    const bool ok = method(pick(m, PLYRLINK_DISPID_GetFileDateInExternalMemory,
                                PLYRLINK_DISPID_GetFileDateInInternalMemory),
                           args);
    date = {static_cast<int16_t>(args.output(1)), static_cast<int16_t>(args.output(2)),
            static_cast<int16_t>(args.output(3))};
    return ok;
  }
  bool fileTime(Memory m, int32_t index, FileTime& time) {
    CallArguments args;
    args.i4(index).outputI2().outputI2().outputI2();
    const bool ok = method(pick(m, PLYRLINK_DISPID_GetFileTimeInExternalMemory,
                                PLYRLINK_DISPID_GetFileTimeInInternalMemory),
                           args);
    time = {static_cast<int16_t>(args.output(1)), static_cast<int16_t>(args.output(2)),
            static_cast<int16_t>(args.output(3))};
    return ok;
  }
  // Bytes; the control's figures are signed 32-bit numbers.
  uint32_t freeSpace(Memory m) {
    return static_cast<uint32_t>(number(pick(m, PLYRLINK_DISPID_GetFreeSpaceInExternalMemory,
                                             PLYRLINK_DISPID_GetFreeSpaceInInternalMemory)));
  }
  uint32_t totalSpace(Memory m) {
    return static_cast<uint32_t>(number(pick(m, PLYRLINK_DISPID_GetTotalSpaceInExternalMemory,
                                             PLYRLINK_DISPID_GetTotalSpaceInInternalMemory)));
  }

  // Files and directories. Player paths use backslashes; PC paths are the PC's own.
  bool copyTo(Memory m, const std::string& pcSource, const std::string& playerTarget) {
    return method(
        pick(m, PLYRLINK_DISPID_CopyToExternalMemory, PLYRLINK_DISPID_CopyToInternalMemory),
        CallArguments().text(pcSource).text(playerTarget));
  }
  bool copyFrom(Memory m, const std::string& playerSource, const std::string& pcTarget) {
    return method(
        pick(m, PLYRLINK_DISPID_CopyFromExternalMemory, PLYRLINK_DISPID_CopyFromInternalMemory),
        CallArguments().text(playerSource).text(pcTarget));
  }
  bool deleteFile(Memory m, const std::string& path) {
    return method(pick(m, PLYRLINK_DISPID_DeleteFileInExternalMemory,
                       PLYRLINK_DISPID_DeleteFileInInternalMemory),
                  CallArguments().text(path));
  }
  bool rename(Memory m, const std::string& path, const std::string& newName) {
    return method(
        pick(m, PLYRLINK_DISPID_RenameInExternalMemory, PLYRLINK_DISPID_RenameInInternalMemory),
        CallArguments().text(path).text(newName));
  }
  bool replace(Memory m, const std::string& name, int32_t position) {
    return method(
        pick(m, PLYRLINK_DISPID_ReplaceInExternalMemory, PLYRLINK_DISPID_ReplaceInInternalMemory),
        CallArguments().text(name).i4(position));
  }
  bool format(Memory m) {
    return method(
        pick(m, PLYRLINK_DISPID_FormatExternalMemory, PLYRLINK_DISPID_FormatInternalMemory));
  }
  bool makeDirectory(Memory m, const std::string& path) {
    return method(
        pick(m, PLYRLINK_DISPID_MakeDirInExternalMemory, PLYRLINK_DISPID_MakeDirInInternalMemory),
        CallArguments().text(path));
  }
  bool removeDirectory(Memory m, const std::string& path) {
    return method(pick(m, PLYRLINK_DISPID_RemoveDirInExternalMemory,
                       PLYRLINK_DISPID_RemoveDirInInternalMemory),
                  CallArguments().text(path));
  }
  // Moves a file of the other memory into m.
  bool transferTo(Memory m, const std::string& name) {
    return method(
        pick(m, PLYRLINK_DISPID_TransferToExternalMemory, PLYRLINK_DISPID_TransferToInternalMemory),
        CallArguments().text(name));
  }
  bool setVolumeLabel(Memory m, const std::string& label) {
    return method(pick(m, PLYRLINK_DISPID_SetVolumeLabelInExternalMemory,
                       PLYRLINK_DISPID_SetVolumeLabelInInternalMemory),
                  CallArguments().text(label));
  }
  bool getSongInfo(Memory m, const std::string& name) {
    return method(pick(m, PLYRLINK_DISPID_GetSongInfoFromExternalMemory,
                       PLYRLINK_DISPID_GetSongInfoFromInternalMemory),
                  CallArguments().text(name));
  }
  std::string titleFromResult() { return textMethod(PLYRLINK_DISPID_GetTitleFromResult); }
  std::string artistFromResult() { return textMethod(PLYRLINK_DISPID_GetArtistFromResult); }
  std::string albumFromResult() { return textMethod(PLYRLINK_DISPID_GetAlbumFromResult); }

  // Any member by DISPID, for those without a method here.
  plyrlink_variant invoke(int32_t dispid, int32_t kind, CallArguments* args, const char* what) {
    plyrlink_variant result{};
    const int32_t status = plyrlink_invoke(control_, dispid, kind, args ? args->data() : nullptr,
                                           args ? args->count() : 0, &result);
    if (status != PLYRLINK_OK)
      throw ClientError(std::string("the control refused the call of ") + what + " (DISPID " +
                            std::to_string(dispid) + ", result " + std::to_string(status) + ")",
                        status);
    return result;
  }

 private:
  static int32_t pick(Memory m, int32_t external, int32_t internal) {
    return m == Memory::External ? external : internal;
  }
  bool method(int32_t dispid, CallArguments&& args = CallArguments()) {
    return method(dispid, args);
  }
  bool method(int32_t dispid, CallArguments& args) {
    return invoke(dispid, PLYRLINK_METHOD, &args, "a method").i4 != 0;
  }
  int32_t number(int32_t dispid, CallArguments&& args = CallArguments()) {
    return number(dispid, args);
  }
  int32_t number(int32_t dispid, CallArguments& args) {
    return invoke(dispid, PLYRLINK_METHOD, &args, "a method").i4;
  }
  std::string textMethod(int32_t dispid, CallArguments&& args = CallArguments()) {
    return textMethod(dispid, args);
  }
  std::string textMethod(int32_t dispid, CallArguments& args) {
    const plyrlink_variant v = invoke(dispid, PLYRLINK_METHOD, &args, "a method");
    return v.str ? v.str : "";
  }
  void check(int32_t result, const char* what) {
    if (result != PLYRLINK_OK)
      throw ClientError(std::string("the control refused ") + what, result);
  }

  // Runs on the thread of the member that fires the event.
  static void deliver(void* context, int32_t dispid, const plyrlink_variant* args, uint32_t count) {
    const ClientEvents& e = static_cast<Client*>(context)->events_;
    const auto text = [&](uint32_t i) { return std::string(args[i].str ? args[i].str : ""); };
    const auto progress = [&] {
      return Progress{static_cast<uint32_t>(args[0].i4), static_cast<uint32_t>(args[1].i4),
                      args[2].r8};
    };
    switch (dispid) {
      case PLYRLINK_EVENT_OnError:
        if (e.onError && count >= 2) e.onError(args[0].i4, text(1));
        break;
      case PLYRLINK_EVENT_OnMessage:
        if (e.onMessage && count >= 1) e.onMessage(text(0));
        break;
      case PLYRLINK_EVENT_OnReceive:
        if (e.onReceive && count >= 3) e.onReceive(progress());
        break;
      case PLYRLINK_EVENT_OnSend:
        if (e.onSend && count >= 3) e.onSend(progress());
        break;
      case PLYRLINK_EVENT_OnCopy:
        if (e.onCopy && count >= 3) e.onCopy(progress());
        break;
      case PLYRLINK_EVENT_OnConnected:
        if (e.onConnected) e.onConnected();
        break;
      case PLYRLINK_EVENT_OnDisconnected:
        if (e.onDisconnected) e.onDisconnected();
        break;
      case PLYRLINK_EVENT_OnStop:
        if (e.onStop) e.onStop();
        break;
      default:
        break;
    }
  }
  static void showMessageBox(void* context, const char* text, const char* caption) {
    const ClientEvents& e = static_cast<Client*>(context)->events_;
    if (e.onMessageBox) e.onMessageBox(text ? text : "", caption ? caption : "");
  }

  plyrlink_control* control_ = nullptr;
  ClientEvents events_;
  bool advised_ = false;
};

}  // namespace plyrlink
