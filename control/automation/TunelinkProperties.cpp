// The control's properties: what a get returns and what a put does.

#include <algorithm>

#include "MemberTable.h"
#include "TunelinkCtrl.h"
#include "platform/CodePage.h"

namespace plyrlink {

namespace {
constexpr size_t kFontNameChars = 255;  // the engine keeps the name in 256 bytes

using Get = Variant (*)(CTunelinkCtrl&);
using Put = void (*)(CTunelinkCtrl&, const Variant&);

MemberEntry property(std::string_view name, Dispid dispid, ParamType type, Get get, Put put) {
  return {{name, dispid, MemberKind::Property, type, {}}, get, put, nullptr};
}

// Stores a time-out raised to its least value and hands it to the engine.
void setTimeout(CTunelinkCtrl& c, int32_t ControlProperties::*field,
                uint32_t PlayerEngine::*setting, int32_t least, const Variant& v) {
  c.props().*field = std::max(v.asI4(), least);
  c.engine().*setting = static_cast<uint32_t>(c.props().*field);
  c.setModified();
}

// The four link properties keep one another consistent; the one set decides the link.
void setEcp(CTunelinkCtrl& c, const Variant& v) {
  ControlProperties& p = c.props();
  p.ECP = v.asBool();
  p.EPP = false;
  p.Byte = !p.ECP;
  p.USB = false;
  c.engine().LinkKind = p.ECP ? kLinkEcp : kLinkByte;
  c.setModified();
}

void setOtherLink(CTunelinkCtrl& c, bool ControlProperties::*field, int kind, bool on) {
  ControlProperties& p = c.props();
  p.EPP = p.Byte = p.USB = false;
  p.*field = on;
  p.ECP = !on;
  c.engine().LinkKind = on ? kind : kLinkEcp;
  c.setModified();
}

// A property that shows engine state: a put is accepted and undone.
void restoreIdentification(CTunelinkCtrl& c) {
  const ProcessState& s = c.engine().process();
  ControlProperties& p = c.props();
  p.PlayerVersion = s.playerVersion;
  p.PlayerDate = s.playerDate;
  p.PlayerModel = s.playerModel;
  p.StationVersion = s.stationVersion;
  p.StationDate = s.stationDate;
  p.StationModel = s.stationModel;
  c.setModified();
}

void restoreStatus(CTunelinkCtrl& c) {
  const ProcessState& s = c.engine().process();
  ControlProperties& p = c.props();
  p.PlayerMode = s.playerMode;
  p.PlayerVolume = s.playerVolume;
  p.PlayerOrder = s.playerOrder;
  p.PlayerCard = s.cardPresent;
  p.PlayerFileName = s.playerFileName;
  p.PlayerECC = s.eccMode;
  p.Card = s.cardPresent;
  c.setModified();
}

Variant text(const std::string& playerBytes) { return Variant::string(toUtf8(playerBytes)); }
}  // namespace

std::vector<MemberEntry> propertyMembers() {
  using T = ParamType;
  using C = CTunelinkCtrl;
  using V = const Variant&;
  return {
      property(
          "LPTID", 1, T::I4, [](C& c) { return Variant::i4(c.props().LPTID); },
          [](C& c, V v) {
            c.props().LPTID = v.asI4();
            c.engine().LptNumber = v.asI4();
            c.setModified();
          }),
      property(
          "ConTimeOut", 2, T::I4, [](C& c) { return Variant::i4(c.props().ConTimeOut); },
          [](C& c, V v) {
            setTimeout(c, &ControlProperties::ConTimeOut, &PlayerEngine::ConnectTimeout, 1000, v);
          }),
      property(
          "FormatTimeOut", 3, T::I4, [](C& c) { return Variant::i4(c.props().FormatTimeOut); },
          [](C& c, V v) {
            setTimeout(c, &ControlProperties::FormatTimeOut, &PlayerEngine::FormatTimeout, 1000, v);
          }),
      property(
          "WriteTimeOut", 4, T::I4, [](C& c) { return Variant::i4(c.props().WriteTimeOut); },
          [](C& c, V v) {
            setTimeout(c, &ControlProperties::WriteTimeOut, &PlayerEngine::WriteTimeout, 1000, v);
          }),
      property(
          "ReadTimeOut", 5, T::I4, [](C& c) { return Variant::i4(c.props().ReadTimeOut); },
          [](C& c, V v) {
            setTimeout(c, &ControlProperties::ReadTimeOut, &PlayerEngine::ReadTimeout, 1000, v);
          }),
      property(
          "EraseTimeOut", 6, T::I4, [](C& c) { return Variant::i4(c.props().EraseTimeOut); },
          [](C& c, V v) {
            setTimeout(c, &ControlProperties::EraseTimeOut, &PlayerEngine::EraseTimeout, 1000, v);
          }),
      property(
          "FileInfoTimeOut", 7, T::I4, [](C& c) { return Variant::i4(c.props().FileInfoTimeOut); },
          [](C& c, V v) {
            setTimeout(c, &ControlProperties::FileInfoTimeOut, &PlayerEngine::FileInfoTimeout, 5000,
                       v);
          }),
      property(
          "Retry", 8, T::I4, [](C& c) { return Variant::i4(c.props().Retry); },
          [](C& c, V v) {
            c.props().Retry = std::max(v.asI4(), 0);
            c.engine().RetryCount = c.props().Retry;
            c.setModified();
          }),
      property(
          "ReplaceTimeOut", 9, T::I4, [](C& c) { return Variant::i4(c.props().ReplaceTimeOut); },
          [](C& c, V v) {
            setTimeout(c, &ControlProperties::ReplaceTimeOut, &PlayerEngine::ReplaceTimeout, 5000,
                       v);
          }),
      property(
          "RenameTimeOut", 11, T::I4, [](C& c) { return Variant::i4(c.props().RenameTimeOut); },
          [](C& c, V v) {
            setTimeout(c, &ControlProperties::RenameTimeOut, &PlayerEngine::RenameTimeout, 5000, v);
          }),
      property(
          "ECP", 13, T::Bool, [](C& c) { return Variant::boolean(c.props().ECP); }, setEcp),
      property(
          "PlayerVersion", 14, T::String, [](C& c) { return text(c.props().PlayerVersion); },
          [](C& c, V) { restoreIdentification(c); }),
      property(
          "PlayerDate", 15, T::String, [](C& c) { return text(c.props().PlayerDate); },
          [](C& c, V) { restoreIdentification(c); }),
      property(
          "PlayerModel", 16, T::String, [](C& c) { return text(c.props().PlayerModel); },
          [](C& c, V) { restoreIdentification(c); }),
      property(
          "StationVersion", 17, T::String, [](C& c) { return text(c.props().StationVersion); },
          [](C& c, V) { restoreIdentification(c); }),
      property(
          "StationModel", 18, T::String, [](C& c) { return text(c.props().StationModel); },
          [](C& c, V) { restoreIdentification(c); }),
      property(
          "DelayedByte", 19, T::Bool, [](C& c) { return Variant::boolean(c.props().DelayedByte); },
          [](C& c, V v) {
            c.props().DelayedByte = v.asBool();
            c.engine().DelayedByte = v.asBool();
            c.setModified();
          }),
      property(
          "DockingStation", 21, T::Bool,
          [](C& c) { return Variant::boolean(c.props().DockingStation); },
          [](C& c, V v) {
            c.props().DockingStation = v.asBool();
            c.engine().DockingStation = v.asBool();
            c.setModified();
          }),
      property(
          "SC4ToWAV", 22, T::Bool, [](C& c) { return Variant::boolean(c.props().SC4ToWAV); },
          [](C& c, V v) {
            c.props().SC4ToWAV = v.asBool();
            c.engine().Sc4ToWav = v.asBool();
            c.setModified();
          }),
      property(
          "USB", 23, T::Bool, [](C& c) { return Variant::boolean(c.props().USB); },
          [](C& c, V v) { setOtherLink(c, &ControlProperties::USB, kLinkUsb, v.asBool()); }),
      property(
          "FAT", 24, T::Bool, [](C& c) { return Variant::boolean(c.props().FAT); },
          [](C& c, V v) {
            // The engine takes it only when the properties are loaded.
            c.props().FAT = v.asBool();
            c.setModified();
          }),
      property(
          "PlayerMode", 26, T::I2, [](C& c) { return Variant::i2(c.props().PlayerMode); },
          [](C& c, V) { restoreStatus(c); }),
      property(
          "PlayerVolume", 27, T::I2, [](C& c) { return Variant::i2(c.props().PlayerVolume); },
          [](C& c, V) { restoreStatus(c); }),
      property(
          "PlayerOrder", 28, T::I2, [](C& c) { return Variant::i2(c.props().PlayerOrder); },
          [](C& c, V) { restoreStatus(c); }),
      property(
          "PlayerCard", 29, T::Bool, [](C& c) { return Variant::boolean(c.props().PlayerCard); },
          [](C& c, V) { restoreStatus(c); }),
      property(
          "PlayerFileName", 30, T::String, [](C& c) { return text(c.props().PlayerFileName); },
          [](C& c, V) { restoreStatus(c); }),
      property(
          "Byte", 31, T::Bool, [](C& c) { return Variant::boolean(c.props().Byte); },
          [](C& c, V v) { setOtherLink(c, &ControlProperties::Byte, kLinkByte, v.asBool()); }),
      property(
          "EPP", 32, T::Bool, [](C& c) { return Variant::boolean(c.props().EPP); },
          [](C& c, V v) { setOtherLink(c, &ControlProperties::EPP, kLinkEpp, v.asBool()); }),
      property(
          "USBICG", 33, T::I4, [](C& c) { return Variant::i4(c.props().USBICG); },
          [](C& c, V v) {
            c.props().USBICG = v.asI4();
            c.engine().transferState().usbIcg = static_cast<uint32_t>(v.asI4());
            c.setModified();
          }),
      property(
          "PlayerECC", 34, T::Bool, [](C& c) { return Variant::boolean(c.props().PlayerECC); },
          [](C& c, V) { restoreStatus(c); }),
      property(
          "AutoRefresh", 35, T::Bool, [](C& c) { return Variant::boolean(c.props().AutoRefresh); },
          [](C& c, V v) {
            c.props().AutoRefresh = v.asBool();
            c.engine().AutoRefresh = v.asBool();
            c.setModified();
          }),
      property(
          "USBIBG", 36, T::I4, [](C& c) { return Variant::i4(c.props().USBIBG); },
          [](C& c, V v) {
            c.props().USBIBG = v.asI4();
            c.engine().transferState().usbIbg = static_cast<uint32_t>(v.asI4());
            c.setModified();
          }),
      property(
          "F2ROLD", 37, T::Bool, [](C& c) { return Variant::boolean(c.props().F2ROLD); },
          [](C& c, V v) {
            c.props().F2ROLD = v.asBool();
            c.engine().port().setF2rOld(v.asBool());
            c.setModified();
          }),
      property(
          "Card", 38, T::Bool, [](C& c) { return Variant::boolean(c.props().Card); },
          [](C& c, V) { restoreStatus(c); }),
      property(
          "AutoDetectCommunication", 39, T::Bool,
          [](C& c) { return Variant::boolean(c.props().AutoDetectCommunication); },
          [](C& c, V v) {
            c.props().AutoDetectCommunication = v.asBool();
            c.setModified();
          }),
      property(
          "StationDate", 40, T::String, [](C& c) { return text(c.props().StationDate); },
          [](C& c, V) { restoreIdentification(c); }),
      property(
          "AutoCodePage", 41, T::Bool,
          [](C& c) { return Variant::boolean(c.props().AutoCodePage); },
          [](C& c, V v) {
            c.props().AutoCodePage = v.asBool();
            c.engine().AutoCodePage = v.asBool();
            c.setModified();
          }),
      property(
          "SelectFontSource", 42, T::I4,
          [](C& c) { return Variant::i4(c.props().SelectFontSource); },
          [](C& c, V v) {
            c.props().SelectFontSource = v.asI4();
            c.engine().SelectFontSource = v.asI4();
            c.setModified();
          }),
      property(
          "FontName", 43, T::String, [](C& c) { return Variant::string(c.props().FontName); },
          [](C& c, V v) {
            c.props().FontName = v.asString();
            const std::string name = fromUtf8(v.asString());
            c.engine().FontName = name.substr(0, kFontNameChars);
            c.setModified();
          }),
      property(
          "CodePage", 44, T::I4, [](C& c) { return Variant::i4(c.props().CodePage); },
          [](C& c, V v) {
            c.props().CodePage = v.asI4();
            c.engine().CodePage = v.asI4();
            c.setModified();
          }),
  };
}

}  // namespace plyrlink
