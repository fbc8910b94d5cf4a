#pragma once
// One directory of a volume as a row of 32-byte slots: the fixed root region, or a
// sub-directory's cluster chain (which can grow). Also decodes the slots into entries.

#include <cstdint>
#include <string_view>
#include <vector>

#include "FatCore.h"
#include "FatNames.h"

namespace plyrsim {

// A live entry with the slots it takes: its long-name entries (if any), then its short entry.
struct EntrySet {
  size_t firstSlot = 0;
  size_t shortSlot = 0;
  FatEntryInfo info;

  bool isDotEntry() const { return info.shortName == "." || info.shortName == ".."; }
};

// A directory read into memory: its slots, and the live entries up to the end marker.
class FatDirectory {
 public:
  // firstCluster 0 is the root. Corrupt when a sub-directory's chain is damaged.
  static FatStatus load(const FatCore& core, uint32_t firstCluster, FatDirectory& out);

  uint32_t firstCluster() const { return firstCluster_; }
  bool isRoot() const { return firstCluster_ == 0; }
  size_t slotCount() const { return bytes_.size() / 32; }
  // The slot of the end marker (first entry whose first byte is 0), or slotCount().
  size_t endSlot() const { return endSlot_; }
  const std::vector<uint8_t>& bytes() const { return bytes_; }
  const uint8_t* slot(size_t index) const { return &bytes_[index * 32]; }
  const std::vector<EntrySet>& entries() const { return entries_; }

  // The entry (never the label) whose short or long name matches; null when none does.
  const EntrySet* find(std::string_view name) const;
  const EntrySet* find(std::u16string_view name) const;
  // True when another entry than except (may be null) has shortName or longName as a name.
  bool nameTaken(std::string_view shortName, std::u16string_view longName,
                 const EntrySet* except) const;

  // Writes slots and keeps the copy in memory up to date.
  FatStatus writeSlots(FatCore& core, size_t first, const uint8_t* data, size_t count);
  // Marks the slots of an entry deleted (0xE5).
  FatStatus markDeleted(FatCore& core, size_t first, size_t last);
  // Finds count free slots in a row (deleted, or past the end marker), slots in
  // [ignoreFirst, ignoreEnd) counting as free too; a sub-directory grows when there is no such
  // run. DirectoryFull for a full root or a sub-directory at its size limit.
  FatStatus findRoom(FatCore& core, size_t count, size_t ignoreFirst, size_t ignoreEnd,
                     size_t& slot);
  // Writes an entry set (long-name entries and short entry) into a run found by findRoom, keeping
  // the end marker after it.
  FatStatus placeEntries(FatCore& core, size_t slot, const std::vector<RawEntry>& entries);
  // Rewrites the whole directory: the given bytes, then zeros.
  FatStatus rewrite(FatCore& core, const std::vector<uint8_t>& slots);
  uint64_t slotOffset(const FatCore& core, size_t index) const;

 private:
  void decode();

  uint32_t firstCluster_ = 0;
  std::vector<uint32_t> clusters_;
  std::vector<uint8_t> bytes_;
  size_t endSlot_ = 0;
  std::vector<EntrySet> entries_;
};

// The decoded short entry (no long name).
FatEntryInfo decodeShortEntry(const uint8_t* entry);
// A short entry from its parts.
RawEntry makeShortEntry(const ShortName& name, uint8_t attribute, uint16_t date, uint16_t time,
                        uint32_t firstCluster, uint32_t size);

}  // namespace plyrsim
