/*
 * Saves, loads and resets the persisted properties through a single walk that hands each one, with
 * its name and default, to an exchange object. Writers take the value as it stands, readers
 * replace it, and the defaults exchange overwrites it. The block form stores no names, so the
 * order and types of the steps are its format; the bag form finds values by name and does not
 * depend on order.
 */
#include "PropertyExchange.h"

#include <algorithm>

#include "TunelinkCtrl.h"
#include "link/ByteOrder.h"
#include "platform/CodePage.h"

namespace plyrlink {

namespace {
// The most a single length byte can count.
constexpr size_t kMaxTextBytes = 255;  // one length byte
}  // namespace

// Adding, removing or moving a step changes the layout of the binary block, and blocks saved
// before would be read out of place unless kPropertyBlockVersion changes as well.
void walkPersistedProperties(CTunelinkCtrl& c, PropertyExchange& x) {
  // Kept until the walk ends, so all steps work on the same held properties.
  auto locked = c.props();
  ControlProperties& p = *locked;
  const ProcessState& s = c.engine().process();
  // A local that only feeds the exchange; a writer stores the constant, and the check of a value
  // read back is in BlockReader.
  int32_t version = kPropertyBlockVersion;
  x.exchangeLong("_Version", version, kPropertyBlockVersion);
  int32_t width = c.extentWidth(), height = c.extentHeight();
  // The current size is its own fallback, so a reset or a source without these values leaves the
  // control's size alone.
  x.exchangeLong("_ExtentX", width, width);
  x.exchangeLong("_ExtentY", height, height);
  // Runs for writers too, where it puts back the size just read.
  c.setExtent(width, height);
  int32_t stockProperties = 0;  // the control has none
  x.exchangeLong("_StockProps", stockProperties, 0);
  x.exchangeBool("ECP", p.ECP, true);
  x.exchangeBool("FAT", p.FAT, false);
  x.exchangeBool("USB", p.USB, false);
  x.exchangeBool("Byte", p.Byte, false);
  x.exchangeLong("LPTID", p.LPTID, 1);
  x.exchangeLong("Retry", p.Retry, 0);
  x.exchangeLong("ConTimeOut", p.ConTimeOut, 3000);
  x.exchangeLong("ReadTimeOut", p.ReadTimeOut, 5000);
  x.exchangeLong("WriteTimeOut", p.WriteTimeOut, 5000);
  x.exchangeLong("EraseTimeOut", p.EraseTimeOut, 60000);
  x.exchangeLong("RenameTimeOut", p.RenameTimeOut, 10000);
  x.exchangeLong("FormatTimeOut", p.FormatTimeOut, 60000);
  x.exchangeLong("FileInfoTimeOut", p.FileInfoTimeOut, 10000);
  x.exchangeLong("ReplaceTimeOut", p.ReplaceTimeOut, 10000);
  x.exchangeLong("USBICG", p.USBICG, 0);
  x.exchangeLong("USBIBG", p.USBIBG, 0);
  x.exchangeBool("DelayedByte", p.DelayedByte, false);
  // The identification texts fall back to what the engine last learnt, not to fixed defaults.
  x.exchangeText("PlayerVersion", p.PlayerVersion, s.playerVersion);
  x.exchangeText("PlayerDate", p.PlayerDate, s.playerDate);
  x.exchangeText("PlayerModel", p.PlayerModel, s.playerModel);
  x.exchangeText("StationVersion", p.StationVersion, s.stationVersion);
  x.exchangeText("StationDate", p.StationDate, s.stationDate);
  x.exchangeText("StationModel", p.StationModel, s.stationModel);
  x.exchangeBool("AutoRefresh", p.AutoRefresh, true);
  x.exchangeBool("Card", p.Card, false);
  x.exchangeBool("PlayerECC", p.PlayerECC, false);
  x.exchangeBool("DockingStation", p.DockingStation, false);
  x.exchangeBool("SC4ToWAV", p.SC4ToWAV, false);
  x.exchangeBool("F2ROLD", p.F2ROLD, false);
  x.exchangeBool("AutoDetectCommunication", p.AutoDetectCommunication, false);
}

void DefaultsExchange::exchangeLong(std::string_view, int32_t& value, int32_t fallback) {
  value = fallback;
}

void DefaultsExchange::exchangeBool(std::string_view, bool& value, bool fallback) {
  value = fallback;
}

void DefaultsExchange::exchangeText(std::string_view, std::string& value,
                                    const std::string& fallback) {
  value = fallback;
}

void BlockWriter::exchangeLong(std::string_view, int32_t& value, int32_t) {
  uint8_t bytes[4];
  putLe32(bytes, static_cast<uint32_t>(value));
  block_.insert(block_.end(), bytes, bytes + sizeof bytes);
}

void BlockWriter::exchangeBool(std::string_view, bool& value, bool) {
  block_.push_back(value ? 1 : 0);
}

void BlockWriter::exchangeText(std::string_view, std::string& value, const std::string&) {
  // Longer texts are cut to fit the length byte: of 300 bytes the first 255 are stored.
  const size_t length = std::min(value.size(), kMaxTextBytes);
  block_.push_back(static_cast<uint8_t>(length));
  block_.insert(block_.end(), value.begin(), value.begin() + static_cast<ptrdiff_t>(length));
}

// Checks that the bytes are there without moving at_. One failure clears whole_ for good, so a
// later, smaller value cannot be read from the leftover bytes. In a 10-byte block the version and
// _ExtentX use 8, _ExtentY finds only 2 and fails, and every step after it takes its fallback. at_
// never passes the end, so the subtraction cannot wrap.
bool BlockReader::take(size_t bytes) {
  if (!whole_ || block_.size() - at_ < bytes) {
    whole_ = false;
    return false;
  }
  return true;
}

void BlockReader::exchangeLong(std::string_view name, int32_t& value, int32_t fallback) {
  if (!take(4)) {
    value = fallback;
    return;
  }
  const auto read = static_cast<int32_t>(getLe32(block_.data() + at_));
  at_ += 4;
  // A block of another version is not ours to read.
  if (name == "_Version" && read != kPropertyBlockVersion) whole_ = false;
  // The version step always yields the expected number; a mismatch shows only in whole_, which
  // makes all later steps fall back.
  value = name == "_Version" ? fallback : read;
}

void BlockReader::exchangeBool(std::string_view, bool& value, bool fallback) {
  if (!take(1)) {
    value = fallback;
    return;
  }
  value = block_[at_++] != 0;
}

void BlockReader::exchangeText(std::string_view, std::string& value, const std::string& fallback) {
  // The first check makes the length byte readable, the second covers that byte and the text
  // together: a length of 5 needs 6 bytes left. at_ moves only once both have passed.
  if (!take(1) || !take(1u + block_[at_])) {
    value = fallback;
    return;
  }
  const size_t length = block_[at_++];
  value.assign(reinterpret_cast<const char*>(block_.data() + at_), length);
  at_ += length;
}

std::optional<Variant> MemoryPropertyBag::read(std::string_view name) const {
  const auto found = values_.find(name);
  if (found == values_.end()) return std::nullopt;
  return found->second;
}

void MemoryPropertyBag::write(std::string_view name, const Variant& value) {
  // The map can be searched with a string_view, but storing needs a string of its own as the key.
  values_.insert_or_assign(std::string(name), value);
}

void BagWriter::exchangeLong(std::string_view name, int32_t& value, int32_t) {
  bag_.write(name, Variant::i4(value));
}

void BagWriter::exchangeBool(std::string_view name, bool& value, bool) {
  bag_.write(name, Variant::boolean(value));
}

void BagWriter::exchangeText(std::string_view name, std::string& value, const std::string&) {
  bag_.write(name, Variant::string(toUtf8(value)));
}

void BagReader::exchangeLong(std::string_view name, int32_t& value, int32_t fallback) {
  const auto stored = bag_.read(name);
  // A missing value and a failed conversion both end up empty here and take the fallback.
  const auto converted = stored ? stored->convertedTo(VarType::I4) : std::nullopt;
  value = converted ? converted->asI4() : fallback;
}

void BagReader::exchangeBool(std::string_view name, bool& value, bool fallback) {
  const auto stored = bag_.read(name);
  const auto converted = stored ? stored->convertedTo(VarType::Bool) : std::nullopt;
  value = converted ? converted->asBool() : fallback;
}

void BagReader::exchangeText(std::string_view name, std::string& value,
                             const std::string& fallback) {
  const auto stored = bag_.read(name);
  // Texts are not converted from other types: a number stored under this name gives the fallback.
  value = stored && stored->type() == VarType::String ? fromUtf8(stored->asString()) : fallback;
}

}  // namespace plyrlink
