/*
 * Holds one directory in memory as 32-byte slots, finds names in it, and writes changes to the
 * volume and to the copy in memory. load() fills bytes_ from the root region or a cluster chain,
 * and decode() derives endSlot_ and entries_ from it. Every successful change of slots runs
 * decode() again, so a pointer from find() or into entries() must not be used after one. To add an
 * entry, findRoom() supplies the slot that placeEntries() writes to. Nothing here commits: that is
 * left to FatCore::settle().
 */
#include "FatDirectory.h"

#include <algorithm>
#include <cstring>

namespace plyrsim {
namespace {

constexpr size_t kMaxDirectorySlots = 65536;  // a FAT directory never holds more
constexpr uint8_t kDeleted = 0xE5;

// Each byte as the character of the same number (bytes above 0x7F are not negative numbers).
std::u16string widen(std::string_view text) {
  std::u16string wide;
  for (const char c : text) wide.push_back(static_cast<unsigned char>(c));
  return wide;
}

// The end marker has to be ruled out first, as decode() does: a slot of zeros would pass as live.
bool slotLive(const uint8_t* e) { return e[0] != kDeleted && e[11] != kFatAttrLongName; }

}  // namespace

FatEntryInfo decodeShortEntry(const uint8_t* e) {
  FatEntryInfo info;
  info.attribute = e[11];
  if (info.isVolumeLabel()) {
    // A label is 11 characters with no dot between name and extension, so only the trailing spaces
    // go. For one of spaces alone, find_last_not_of gives npos, npos + 1 is 0, and the whole text
    // is erased.
    info.shortName.assign(reinterpret_cast<const char*>(e), 11);
    info.shortName.erase(info.shortName.find_last_not_of(' ') + 1);
  } else {
    info.shortName = shortNameText(e);
  }
  info.time = getLe16(e + 22);
  info.date = getLe16(e + 24);
  info.firstCluster = getLe16(e + 26);
  info.size = getLe32(e + 28);
  return info;
}

RawEntry makeShortEntry(const ShortName& name, uint8_t attribute, uint16_t date, uint16_t time,
                        uint32_t firstCluster, uint32_t size) {
  RawEntry e{};
  std::memcpy(e.data(), name.data(), name.size());
  e[11] = attribute;
  putLe16(&e[14], time);  // created
  putLe16(&e[16], date);
  putLe16(&e[18], date);  // last access
  putLe16(&e[22], time);  // last written
  putLe16(&e[24], date);
  putLe16(&e[26], static_cast<uint16_t>(firstCluster));
  putLe32(&e[28], size);
  return e;
}

FatStatus FatDirectory::load(const FatCore& core, uint32_t firstCluster, FatDirectory& out) {
  if (!core.usable()) return FatStatus::Unusable;
  const FatGeometry& g = core.geometry();
  // out is overwritten step by step, so after a failure it mixes old and new state and must not be
  // used.
  out.firstCluster_ = firstCluster;
  out.clusters_.clear();
  if (firstCluster == 0) {
    out.bytes_.assign(size_t{g.rootEntries} * 32, 0);
    if (!core.read(g.rootOffset(), out.bytes_.data(), out.bytes_.size())) return FatStatus::IoError;
  } else {
    const FatStatus status = core.chain(firstCluster, out.clusters_);
    if (status != FatStatus::Ok) return status;
    const size_t slotsPerCluster = g.clusterBytes() / 32;
    // Limits what an overlong chain makes us read: clusters of 2048 bytes hold 64 slots each, so
    // at most 1024 of them are kept.
    const size_t keep = std::max<size_t>(1, kMaxDirectorySlots / slotsPerCluster);
    if (out.clusters_.size() > keep) out.clusters_.resize(keep);
    out.bytes_.assign(out.clusters_.size() * g.clusterBytes(), 0);
    for (size_t i = 0; i < out.clusters_.size(); ++i) {
      if (!core.read(g.clusterOffset(out.clusters_[i]), &out.bytes_[i * g.clusterBytes()],
                     g.clusterBytes())) {
        return FatStatus::IoError;
      }
    }
  }
  out.decode();
  return FatStatus::Ok;
}

void FatDirectory::decode() {
  entries_.clear();
  endSlot_ = slotCount();
  for (size_t i = 0; i < slotCount(); ++i) {
    const uint8_t* e = slot(i);
    // Slots after the marker may still hold old data, so nothing behind it is decoded.
    if (e[0] == 0x00) {
      endSlot_ = i;
      break;
    }
    if (!slotLive(e)) continue;
    EntrySet set;
    set.info = decodeShortEntry(e);
    size_t longEntries = 0;
    if (!set.info.isVolumeLabel())
      set.info.longName = longNameBefore(bytes_.data(), i, longEntries);
    // The long-name slots stand right before the short entry: with two of them and the short entry
    // in slot 5, the set starts at slot 3.
    set.firstSlot = i - longEntries;
    set.shortSlot = i;
    entries_.push_back(std::move(set));
  }
}

const EntrySet* FatDirectory::find(std::string_view name) const {
  for (const EntrySet& set : entries_) {
    if (set.info.isVolumeLabel()) continue;
    if (sameNameIgnoringCase(set.info.shortName, name)) return &set;
    // This pass takes the name as UTF-8. Only when no entry matches does the call below try its
    // bytes as single characters.
    if (!set.info.longName.empty() && sameNameIgnoringCase(utf16ToUtf8(set.info.longName), name)) {
      return &set;
    }
  }
  // A host sends the name in its 8-bit code page, whose letters the player reads as Latin-1 (as it
  // reads its short names), so "\xE9" finds the long name "é".
  return find(widen(name));
}

const EntrySet* FatDirectory::find(std::u16string_view name) const {
  for (const EntrySet& set : entries_) {
    if (set.info.isVolumeLabel()) continue;
    if (sameNameIgnoringCase(widen(set.info.shortName), name)) return &set;
    if (!set.info.longName.empty() && sameNameIgnoringCase(set.info.longName, name)) return &set;
  }
  return nullptr;
}

// Short and long names share one namespace, so each new name is compared with both names of every
// other entry: a long name "SONG~1.MP3" clashes with a file whose short name is the same.
bool FatDirectory::nameTaken(std::string_view shortName, std::u16string_view longName,
                             const EntrySet* except) const {
  const std::u16string shortWide = widen(shortName);
  for (const EntrySet& set : entries_) {
    // Compared by address, so except must point into this directory's own entries(); a copy of the
    // entry would clash with itself.
    if (&set == except || set.info.isVolumeLabel()) continue;
    const std::u16string otherShort = widen(set.info.shortName);
    const std::u16string& otherLong = set.info.longName;
    if (sameNameIgnoringCase(otherShort, shortWide)) return true;
    if (!otherLong.empty() && sameNameIgnoringCase(otherLong, shortWide)) return true;
    if (longName.empty()) continue;
    if (sameNameIgnoringCase(otherShort, longName)) return true;
    if (!otherLong.empty() && sameNameIgnoringCase(otherLong, longName)) return true;
  }
  return false;
}

uint64_t FatDirectory::slotOffset(const FatCore& core, size_t index) const {
  const FatGeometry& g = core.geometry();
  if (isRoot()) return g.rootOffset() + uint64_t{index} * 32;
  // Neighbouring clusters of a chain need not be neighbours on the volume, so the cluster is
  // looked up for each slot. With 2048-byte clusters slot 70 is byte 2240, which is 192 bytes into
  // the second cluster.
  const size_t byte = index * 32;
  return g.clusterOffset(clusters_[byte / g.clusterBytes()]) + byte % g.clusterBytes();
}

FatStatus FatDirectory::writeSlots(FatCore& core, size_t first, const uint8_t* data, size_t count) {
  // Subtracting instead of adding first and count keeps a huge count from wrapping past the check.
  if (first > slotCount() || count > slotCount() - first) return FatStatus::Corrupt;
  for (size_t i = 0; i < count; ++i) {
    // Slot by slot, because a run may cross into a cluster that lies elsewhere. The copy in memory
    // changes only once all the writes have succeeded.
    if (!core.write(slotOffset(core, first + i), data + i * 32, 32)) return FatStatus::IoError;
  }
  std::memcpy(&bytes_[first * 32], data, count * 32);
  decode();
  return FatStatus::Ok;
}

// last is included. Only the first byte of each slot changes; the rest of the old entry stays in
// place.
FatStatus FatDirectory::markDeleted(FatCore& core, size_t first, size_t last) {
  for (size_t i = first; i <= last && i < slotCount(); ++i) {
    if (!core.write(slotOffset(core, i), &kDeleted, 1)) return FatStatus::IoError;
    bytes_[i * 32] = kDeleted;
  }
  decode();
  return FatStatus::Ok;
}

FatStatus FatDirectory::findRoom(FatCore& core, size_t count, size_t ignoreFirst, size_t ignoreEnd,
                                 size_t& slot) {
  auto isFree = [&](size_t i) {
    return i >= endSlot_ || this->slot(i)[0] == kDeleted || (i >= ignoreFirst && i < ignoreEnd);
  };
  size_t run = 0;
  for (size_t i = 0; i < slotCount(); ++i) {
    // Counts the free slots that end at i. For a count of 3 with slots 4 to 6 free, the run is
    // complete at slot 6 and slot becomes 4.
    run = isFree(i) ? run + 1 : 0;
    if (run == count) {
      slot = i + 1 - count;
      return FatStatus::Ok;
    }
  }
  if (isRoot()) return FatStatus::DirectoryFull;
  // Grow the sub-directory by as many zeroed clusters as the rest of the run needs.
  const FatGeometry& g = core.geometry();
  const size_t slotsPerCluster = g.clusterBytes() / 32;
  // run still counts the free slots at the very end, and they are used too. For a count of 5, a
  // run of 2 and 16 slots per cluster, the missing 3 slots round up to one cluster.
  const size_t grow = (count - run + slotsPerCluster - 1) / slotsPerCluster;
  if (slotCount() + grow * slotsPerCluster > kMaxDirectorySlots) return FatStatus::DirectoryFull;
  std::vector<uint32_t> added;
  FatStatus status = core.allocate(static_cast<uint32_t>(grow), clusters_.back(), added);
  if (status != FatStatus::Ok) return status;
  for (uint32_t cluster : added) {
    // A new cluster may hold old file data, which would be decoded as entries; zeros make it start
    // with an end marker.
    status = core.zeroCluster(cluster);
    if (status != FatStatus::Ok) return status;
    clusters_.push_back(cluster);
  }
  // Taken before bytes_ grows, while slotCount() is still the old size: 64 slots with a free tail
  // of 2 give slot 62.
  slot = slotCount() - run;
  bytes_.resize(bytes_.size() + added.size() * g.clusterBytes(), 0);
  decode();
  return FatStatus::Ok;
}

FatStatus FatDirectory::placeEntries(FatCore& core, size_t slot,
                                     const std::vector<RawEntry>& entries) {
  std::vector<uint8_t> data;
  for (const RawEntry& e : entries) data.insert(data.end(), e.begin(), e.end());
  const size_t end = slot + entries.size();
  // Worked out before writeSlots(), whose decode() moves endSlot_.
  const bool pastEnd = end > endSlot_;
  FatStatus status = writeSlots(core, slot, data.data(), entries.size());
  // Slots past the old end marker may hold leftovers: keep a marker right after the new entries.
  if (status == FatStatus::Ok && pastEnd && end < slotCount() && this->slot(end)[0] != 0) {
    const uint8_t zeros[32] = {};
    status = writeSlots(core, end, zeros, 1);
  }
  return status;
}

FatStatus FatDirectory::rewrite(FatCore& core, const std::vector<uint8_t>& slots) {
  if (slots.size() > bytes_.size()) return FatStatus::Corrupt;
  // Full directory size, so the zeros also wipe old slots and the first unused one becomes the end
  // marker. A sub-directory keeps all its clusters.
  std::vector<uint8_t> all(bytes_.size(), 0);
  std::copy(slots.begin(), slots.end(), all.begin());
  const FatGeometry& g = core.geometry();
  bool written = true;
  if (isRoot()) {
    written = core.write(g.rootOffset(), all.data(), all.size());
  } else {
    for (size_t i = 0; i < clusters_.size() && written; ++i) {
      written =
          core.write(g.clusterOffset(clusters_[i]), &all[i * g.clusterBytes()], g.clusterBytes());
    }
  }
  if (!written) return FatStatus::IoError;
  bytes_ = std::move(all);
  decode();
  return FatStatus::Ok;
}

}  // namespace plyrsim
