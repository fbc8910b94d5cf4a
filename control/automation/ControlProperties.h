#pragma once
// The control's properties as members, named as containers see them. Identification strings and
// the status file name hold bytes of the player code page, as the engine gives them. Everything
// starts at 0, FALSE or empty; the persisted properties take their defaults from the property
// walk when the control is reset.

#include <cstdint>
#include <string>

namespace plyrlink {

struct ControlProperties {
  int32_t LPTID = 0;
  int32_t ConTimeOut = 0;
  int32_t FormatTimeOut = 0;
  int32_t WriteTimeOut = 0;
  int32_t ReadTimeOut = 0;
  int32_t EraseTimeOut = 0;
  int32_t FileInfoTimeOut = 0;
  int32_t Retry = 0;
  int32_t ReplaceTimeOut = 0;
  int32_t RenameTimeOut = 0;
  bool ECP = false;
  std::string PlayerVersion;
  std::string PlayerDate;
  std::string PlayerModel;
  std::string StationVersion;
  std::string StationModel;
  bool DelayedByte = false;
  bool DockingStation = false;
  bool SC4ToWAV = false;
  bool USB = false;
  bool FAT = false;
  int16_t PlayerMode = 0;
  int16_t PlayerVolume = 0;
  int16_t PlayerOrder = 0;
  bool PlayerCard = false;
  std::string PlayerFileName;
  bool Byte = false;
  bool EPP = false;
  int32_t USBICG = 0;
  bool PlayerECC = false;
  bool AutoRefresh = false;
  int32_t USBIBG = 0;
  bool F2ROLD = false;
  bool Card = false;
  bool AutoDetectCommunication = false;
  std::string StationDate;
  bool AutoCodePage = false;
  int32_t SelectFontSource = 0;
  std::string FontName;  // UTF-8, as the container set it
  int32_t CodePage = 0;
};

}  // namespace plyrlink
