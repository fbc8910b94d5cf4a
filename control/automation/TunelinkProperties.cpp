// The control's properties: what a get returns and what a put does.

#include <algorithm>
#include <type_traits>

#include "MemberTable.h"
#include "PropertiesFromEngine.h"
#include "TunelinkCtrl.h"
#include "platform/CodePage.h"

namespace plyrlink {

namespace {
constexpr size_t kFontNameChars = 255;  // the engine keeps the name in 256 bytes

using Get = Variant (*)(CTunelinkCtrl&);
using Put = void (*)(CTunelinkCtrl&, const Variant&);
using Apply = void (*)(CTunelinkCtrl&);
using C = CTunelinkCtrl;
using V = const Variant&;

// put runs on the calling thread, possibly while another thread is using the engine, so it changes
// only the properties. apply touches the engine and needs the turn. Without an apply the value
// goes no further than the properties.
MemberEntry property(std::string_view name, Dispid dispid, ParamType type, Get get, Put put,
                     Apply apply = nullptr) {
  return {{name, dispid, MemberKind::Property, type, {}}, get, put, apply, nullptr};
}

// A time-out is stored raised to its least value.
template <int32_t ControlProperties::*field, int32_t least>
void putTimeout(C& c, V v) {
  (*c.props()).*field = std::max(v.asI4(), least);
  c.setModified();
}

// Reads the property anew instead of taking the put's value, so a setting applied late hands over
// the latest one. A value stored by putTimeout is positive, so the cast keeps it.
template <int32_t ControlProperties::*field, uint32_t PlayerEngine::*setting>
void applyTimeout(C& c) {
  c.engine().*setting = static_cast<uint32_t>((*c.props()).*field);
}

// With a least value of 1000, a put of 200 is stored and read back as 1000, while 2500 stays 2500.
// The field is named once and serves get, put and apply alike.
template <int32_t ControlProperties::*field, int32_t least, uint32_t PlayerEngine::*setting>
MemberEntry timeout(std::string_view name, Dispid dispid) {
  return property(
      name, dispid, ParamType::I4, [](C& c) { return Variant::i4((*c.props()).*field); },
      putTimeout<field, least>, applyTimeout<field, setting>);
}

// A flag the engine keeps a copy of.
template <bool ControlProperties::*field, int PlayerEngine::*setting>
MemberEntry engineFlag(std::string_view name, Dispid dispid) {
  // The property is a bool and the engine's copy an int, set to 1 or 0.
  return property(
      name, dispid, ParamType::Bool, [](C& c) { return Variant::boolean((*c.props()).*field); },
      [](C& c, V v) {
        (*c.props()).*field = v.asBool();
        c.setModified();
      },
      [](C& c) { c.engine().*setting = (*c.props()).*field ? 1 : 0; });
}

// The four link properties keep one another consistent; the one set decides the link.
void putEcp(C& c, V v) {
  // p holds the properties' lock until the function returns, so no other thread sees the four
  // flags half changed. Setting ECP to true leaves ECP alone on; false turns Byte on instead.
  auto p = c.props();
  p->ECP = v.asBool();
  p->EPP = false;
  p->Byte = !p->ECP;
  p->USB = false;
  c.setModified();
}

// Setting the flag to true leaves it alone on. Setting it to false falls back to ECP even if a
// different link was on: with EPP on, a put of USB = false ends with ECP.
template <bool ControlProperties::*field>
void putOtherLink(C& c, V v) {
  auto p = c.props();
  // All three are cleared before the chosen one is set; the other way round, the new value would
  // be lost.
  p->EPP = p->Byte = p->USB = false;
  (*p).*field = v.asBool();
  p->ECP = !v.asBool();
  c.setModified();
}

// The apply step is the same for all four links, because deriveLinkKind works out the engine's
// link from the flags together.
template <bool ControlProperties::*field>
MemberEntry link(std::string_view name, Dispid dispid, Put put) {
  return property(
      name, dispid, ParamType::Bool, [](C& c) { return Variant::boolean((*c.props()).*field); },
      put, [](C& c) { c.deriveLinkKind(); });
}

// A property that shows engine state: a put is accepted and undone.
void acceptPut(C&, V) {}

// The apply step after acceptPut, which changed nothing. It copies the engine's values back over
// everything the two helpers cover, not just the property that was put, and it reads engine state,
// so it runs with the turn.
void restoreIdentification(C& c) {
  const ProcessState& s = c.engine().process();
  auto p = c.props();
  copyPlayerIdentification(*p, s);
  copyStationIdentification(*p, s);
  c.setModified();
}

// The same undoing for the status properties; Card is copied separately from cardPresent.
void restoreStatus(C& c) {
  const ProcessState& s = c.engine().process();
  auto p = c.props();
  copyPlayerStatus(*p, s);
  p->Card = s.cardPresent;
  c.setModified();
}

// Identification and status texts are kept in the player's own encoding and converted when read;
// FontName, by contrast, is kept as UTF-8 and returned as it is.
Variant text(const std::string& playerBytes) { return Variant::string(toUtf8(playerBytes)); }

// A get returns the last copy held in the properties and does not ask the engine.
template <std::string ControlProperties::*field>
MemberEntry identification(std::string_view name, Dispid dispid) {
  return property(
      name, dispid, ParamType::String, [](C& c) { return text((*c.props()).*field); }, acceptPut,
      restoreIdentification);
}

template <typename Field, Field ControlProperties::*field>
Variant statusValue(C& c) {
  // Copied out in one statement, so the lock is released before a text is converted.
  const Field value = (*c.props()).*field;
  // The field's type picks the kind of Variant; a type not handled here, such as int32_t, fails to
  // compile because text takes a string.
  if constexpr (std::is_same_v<Field, bool>)
    return Variant::boolean(value);
  else if constexpr (std::is_same_v<Field, int16_t>)
    return Variant::i2(value);
  else
    return text(value);
}

// type has to be given to match Field, I2 for int16_t for example; nothing ties the two together.
template <typename Field, Field ControlProperties::*field>
MemberEntry status(std::string_view name, Dispid dispid, ParamType type) {
  return property(name, dispid, type, statusValue<Field, field>, acceptPut, restoreStatus);
}

// An integer the engine keeps a copy of, as it was set.
template <int32_t ControlProperties::*field>
void putInteger(C& c, V v) {
  (*c.props()).*field = v.asI4();
  c.setModified();
}
}  // namespace

// The table for the control's properties, pairing each name and DISPID with its get, put and,
// where the engine is concerned, its apply function.
std::vector<MemberEntry> propertyMembers() {
  using T = ParamType;
  using P = ControlProperties;
  using E = PlayerEngine;
  // Containers may call by DISPID instead of by name, so an entry must keep its number when the
  // list is rearranged. The numbers 10, 12, 20 and 25 do not occur here.
  return {
      property(
          "LPTID", 1, T::I4, [](C& c) { return Variant::i4(c.props()->LPTID); },
          putInteger<&P::LPTID>, [](C& c) { c.engine().LptNumber = c.props()->LPTID; }),
      timeout<&P::ConTimeOut, 1000, &E::ConnectTimeout>("ConTimeOut", 2),
      timeout<&P::FormatTimeOut, 1000, &E::FormatTimeout>("FormatTimeOut", 3),
      timeout<&P::WriteTimeOut, 1000, &E::WriteTimeout>("WriteTimeOut", 4),
      timeout<&P::ReadTimeOut, 1000, &E::ReadTimeout>("ReadTimeOut", 5),
      timeout<&P::EraseTimeOut, 1000, &E::EraseTimeout>("EraseTimeOut", 6),
      timeout<&P::FileInfoTimeOut, 5000, &E::FileInfoTimeout>("FileInfoTimeOut", 7),
      property(
          "Retry", 8, T::I4, [](C& c) { return Variant::i4(c.props()->Retry); },
          [](C& c, V v) {
            // A negative count is stored as 0, so -3 becomes 0 and 7 stays 7.
            c.props()->Retry = std::max(v.asI4(), 0);
            c.setModified();
          },
          [](C& c) { c.engine().RetryCount = c.props()->Retry; }),
      timeout<&P::ReplaceTimeOut, 5000, &E::ReplaceTimeout>("ReplaceTimeOut", 9),
      timeout<&P::RenameTimeOut, 5000, &E::RenameTimeout>("RenameTimeOut", 11),
      link<&P::ECP>("ECP", 13, putEcp),
      identification<&P::PlayerVersion>("PlayerVersion", 14),
      identification<&P::PlayerDate>("PlayerDate", 15),
      identification<&P::PlayerModel>("PlayerModel", 16),
      identification<&P::StationVersion>("StationVersion", 17),
      identification<&P::StationModel>("StationModel", 18),
      engineFlag<&P::DelayedByte, &E::DelayedByte>("DelayedByte", 19),
      engineFlag<&P::DockingStation, &E::DockingStation>("DockingStation", 21),
      engineFlag<&P::SC4ToWAV, &E::Sc4ToWav>("SC4ToWAV", 22),
      link<&P::USB>("USB", 23, putOtherLink<&P::USB>),
      property(
          "FAT", 24, T::Bool, [](C& c) { return Variant::boolean(c.props()->FAT); },
          [](C& c, V v) {
            // The engine takes it only when the properties are loaded.
            c.props()->FAT = v.asBool();
            // The change still counts as a modification, and copyPropertiesIntoEngine later
            // carries it to the engine's listsByPath.
            c.setModified();
          }),
      status<int16_t, &P::PlayerMode>("PlayerMode", 26, T::I2),
      status<int16_t, &P::PlayerVolume>("PlayerVolume", 27, T::I2),
      status<int16_t, &P::PlayerOrder>("PlayerOrder", 28, T::I2),
      status<bool, &P::PlayerCard>("PlayerCard", 29, T::Bool),
      status<std::string, &P::PlayerFileName>("PlayerFileName", 30, T::String),
      link<&P::Byte>("Byte", 31, putOtherLink<&P::Byte>),
      link<&P::EPP>("EPP", 32, putOtherLink<&P::EPP>),
      property(
          "USBICG", 33, T::I4, [](C& c) { return Variant::i4(c.props()->USBICG); },
          putInteger<&P::USBICG>,
          [](C& c) {
            // The value is kept signed for the container and handed over unsigned, so -1 reaches
            // the engine as 4294967295.
            c.engine().transferState().usbIcg = static_cast<uint32_t>(c.props()->USBICG);
          }),
      status<bool, &P::PlayerECC>("PlayerECC", 34, T::Bool),
      engineFlag<&P::AutoRefresh, &E::AutoRefresh>("AutoRefresh", 35),
      property(
          "USBIBG", 36, T::I4, [](C& c) { return Variant::i4(c.props()->USBIBG); },
          putInteger<&P::USBIBG>,
          [](C& c) {
            c.engine().transferState().usbIbg = static_cast<uint32_t>(c.props()->USBIBG);
          }),
      property(
          "F2ROLD", 37, T::Bool, [](C& c) { return Variant::boolean(c.props()->F2ROLD); },
          [](C& c, V v) {
            c.props()->F2ROLD = v.asBool();
            c.setModified();
          },
          [](C& c) { c.engine().port().setF2rOld(c.props()->F2ROLD); }),
      status<bool, &P::Card>("Card", 38, T::Bool),
      property(
          "AutoDetectCommunication", 39, T::Bool,
          [](C& c) { return Variant::boolean(c.props()->AutoDetectCommunication); },
          [](C& c, V v) {
            // No apply function follows, so a put changes the property alone.
            c.props()->AutoDetectCommunication = v.asBool();
            c.setModified();
          }),
      identification<&P::StationDate>("StationDate", 40),
      engineFlag<&P::AutoCodePage, &E::AutoCodePage>("AutoCodePage", 41),
      property(
          "SelectFontSource", 42, T::I4,
          [](C& c) { return Variant::i4(c.props()->SelectFontSource); },
          putInteger<&P::SelectFontSource>,
          [](C& c) { c.engine().SelectFontSource = c.props()->SelectFontSource; }),
      property(
          "FontName", 43, T::String, [](C& c) { return Variant::string(c.props()->FontName); },
          [](C& c, V v) {
            // Stored at full length; the limit on the name applies only to the engine's copy.
            c.props()->FontName = v.asString();
            c.setModified();
          },
          [](C& c) {
            const std::string name = fromUtf8(c.props()->FontName);
            // Cut after the conversion, because the limit counts converted bytes and not UTF-8
            // bytes: a name that converts to 300 bytes reaches the engine as its first 255.
            c.engine().FontName = name.substr(0, kFontNameChars);
          }),
      property(
          "CodePage", 44, T::I4, [](C& c) { return Variant::i4(c.props()->CodePage); },
          putInteger<&P::CodePage>, [](C& c) { c.engine().CodePage = c.props()->CodePage; }),
  };
}

}  // namespace plyrlink
