#pragma once
// The player control as the explorer hosts it: the typed client of the control, created by its
// ProgID and loaded with the property block the main window stores, seen through the members the
// explorer uses on the external memory, with Qt's texts. A thin adapter: the marshalling is the
// client's.
//
// Threads: Stop and the property accessors may be called from any thread at any time, also while
// a method runs on another thread (the control's own contract); every other method takes the
// control's turn and so waits for a method running on another thread. Events are delivered on
// the thread that runs the method, to the handlers set with setEvents. A call the control refuses
// (a fault of the explorer or of the control, never of the player, whose failures are false
// results) throws plyrlink::ClientError.

#include <QDateTime>
#include <QString>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "plyrlink_client.hpp"

namespace explorer {

// The handlers of the control's events the main window binds; each is called on the thread that
// fired the event. An unset handler ignores its event.
struct ControlEvents {
  std::function<void(int32_t code, const QString& message)> onError;
  std::function<void(const QString& message)> onMessage;
  std::function<void(int32_t current, int32_t total, double bps)> onReceive;
  std::function<void(int32_t current, int32_t total, double bps)> onSend;
  std::function<void(int32_t current, int32_t total, double bps)> onCopy;
  std::function<void()> onStop;
  // The control's message boxes (a text and a caption).
  std::function<void(const QString& text, const QString& caption)> onMessageBox;
};

class PlayerControl {
 public:
  // Creates the control by its ProgID and loads the main window's stored property block; null
  // (and the reason in error) when the control cannot be created.
  static std::unique_ptr<PlayerControl> create(QString* error);
  ~PlayerControl();
  PlayerControl(const PlayerControl&) = delete;
  PlayerControl& operator=(const PlayerControl&) = delete;

  // The USB players the control looks for, vendor id in the high 16 bits and product id in the
  // low ones; empty when the library cannot tell.
  static std::vector<uint32_t> usbDeviceTable();

  // Binds the event handlers and the message-box site; call while no method runs.
  void setEvents(ControlEvents events);

  // Methods.
  bool CheckPlayer();
  void Disconnect();
  bool SetWindowHandle(int32_t handle);
  void Stop();
  // A device event forwarded from the host (takes the control's turn); the control's answer.
  int32_t DeviceChange(int32_t eventCode);
  bool RefreshExternalMemory();
  int32_t GetFileCountInExternalMemory();
  QString GetFileNameInExternalMemory(int32_t index);
  int32_t GetFileSizeInExternalMemory(int32_t index);
  // The entry's date and time as the player keeps them (local time); invalid when the player
  // gives none.
  QDateTime GetFileDateTimeInExternalMemory(int32_t index);
  int32_t GetFreeSpaceInExternalMemory();
  int32_t GetTotalSpaceInExternalMemory();
  bool CopyToExternalMemory(const QString& source, const QString& target);
  bool CopyFromExternalMemory(const QString& source, const QString& target);
  bool DeleteFileInExternalMemory(const QString& name);
  bool FormatExternalMemory();
  bool RenameInExternalMemory(const QString& from, const QString& to);
  bool ReplaceInExternalMemory(const QString& name, int32_t position);

  // Properties.
  int32_t ConTimeOut();
  void setConTimeOut(int32_t value);
  int32_t FormatTimeOut();
  void setFormatTimeOut(int32_t value);
  int32_t WriteTimeOut();
  void setWriteTimeOut(int32_t value);
  int32_t ReadTimeOut();
  void setReadTimeOut(int32_t value);
  int32_t EraseTimeOut();
  void setEraseTimeOut(int32_t value);
  int32_t FileInfoTimeOut();
  void setFileInfoTimeOut(int32_t value);
  int32_t Retry();
  void setRetry(int32_t value);
  int32_t ReplaceTimeOut();
  void setReplaceTimeOut(int32_t value);
  int32_t RenameTimeOut();
  void setRenameTimeOut(int32_t value);
  int32_t USBICG();
  void setUSBICG(int32_t value);
  int32_t USBIBG();
  void setUSBIBG(int32_t value);
  bool ECP();
  void setECP(bool value);
  bool EPP();
  void setEPP(bool value);
  bool Byte();
  void setByte(bool value);
  bool USB();
  void setUSB(bool value);
  bool SC4ToWAV();
  void setSC4ToWAV(bool value);
  bool AutoRefresh();
  void setAutoRefresh(bool value);
  bool Card();
  QString PlayerVersion();
  QString StationVersion();

 private:
  explicit PlayerControl(std::unique_ptr<plyrlink::Client> client);

  std::unique_ptr<plyrlink::Client> client_;
};

}  // namespace explorer
