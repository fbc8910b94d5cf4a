/*
 * Keeps a FAT12 or FAT16 volume in step between its image and a table held in memory. mount()
 * loads the table into fat_ and counts the free clusters. allocate(), freeChain() and
 * truncateAfter() then change fat_ through setEntry(), which widens a dirty byte range that
 * flushFat() writes to the FAT copies. settle() commits the image unless a hold is open and then
 * copies fat_ to committedFat_, which write() consults to choose how data reaches the image. A
 * failed commit goes back through mount().
 */
#include "FatCore.h"

#include <algorithm>
#include <cstring>

#include "FatNames.h"

namespace plyrsim {
namespace {

// The entry of cluster in a FAT as on disk; one outside it is never a usable link.
uint32_t entryIn(const std::vector<uint8_t>& fat, int bits, uint32_t cluster) {
  // FAT12 packs two entries into three bytes, so entry n starts at byte n + n / 2. Cluster 4 takes
  // the low 12 bits of the pair at byte 6, cluster 5 the high 12 bits of the pair at byte 7.
  if (bits == 12) {
    const size_t at = cluster + cluster / 2;
    // The bad-cluster value is not 0, so the cluster does not count as free, and it lies below
    // 0xFF8, so isEndOfChain() does not take it for an end.
    if (at + 1 >= fat.size()) return 0xFF7;
    const uint32_t pair = getLe16(&fat[at]);
    return cluster & 1 ? pair >> 4 : pair & 0xFFF;
  }
  const size_t at = size_t{cluster} * 2;
  if (at + 1 >= fat.size()) return 0xFFF7;
  return getLe16(&fat[at]);
}

}  // namespace

FatCore::FatCore(std::unique_ptr<FatImage> image, const FatFormatOptions& options)
    : image_(std::move(image)), options_(options) {}

bool FatCore::mount() {
  // Cleared first, so that every early return below leaves the volume unusable.
  usable_ = false;
  ++generation_;
  holds_ = 0;  // writers of the old generation no longer count
  uint8_t boot[kSectorBytes];
  if (!image_->read(0, boot, sizeof boot)) return false;
  FatGeometry g;
  if (!parseBootSector(boot, image_->size(), g)) return false;
  fat_.assign(size_t{g.fatSectors} * kSectorBytes, 0);
  if (!image_->read(g.fatOffset(0), fat_.data(), fat_.size())) return false;
  geometry_ = g;
  // From here on write() judges clusters by the table just read.
  committedFat_ = fat_;
  dirtyLow_ = dirtyHigh_ = 0;
  freeClusters_ = 0;
  // fatEntry() needs geometry_ and fat_, so both are set before this count. Cluster numbers start
  // at 2: a clusterCount of 100 means clusters 2 to 101.
  for (uint32_t c = 2; c < g.clusterCount + 2; ++c) {
    if (fatEntry(c) == 0) ++freeClusters_;
  }
  nextFree_ = 2;
  usable_ = true;
  return true;
}

FatStatus FatCore::format(const FatFormatOptions& options) {
  FatGeometry g;
  ShortName label{};
  // Shape and label are checked before anything changes, so refused options leave the image and
  // options_ as they were.
  if (!planGeometry(options, g)) return FatStatus::InvalidArgument;
  if (!parseLabel(options.label, label)) return FatStatus::InvalidName;
  options_ = options;
  if (!image_->reset(uint64_t{g.totalSectors} * kSectorBytes)) return FatStatus::IoError;

  uint8_t boot[kSectorBytes];
  ShortName bootLabel = label;
  if (options.label.empty()) std::memcpy(bootLabel.data(), "NO NAME    ", 11);
  buildBootSector(g, bootLabel.data(), options.serialNumber, boot);
  // The FATs and the root directory are written whole, zeros too, so that the image file gives
  // them disk space now and later changes rewrite that space in place.
  const std::vector<uint8_t> zeros(g.dataOffset() - g.fatOffset(0), 0);
  bool written = image_->write(g.fatOffset(0), zeros.data(), zeros.size()) &&
                 image_->write(0, boot, sizeof boot);
  // Entries 0 and 1 of each FAT: the media byte, then all ones.
  const uint8_t head16[4] = {0xF8, 0xFF, 0xFF, 0xFF};
  for (uint32_t copy = 0; copy < g.fatCount; ++copy) {
    // Two entries fill 3 bytes on FAT12, where F8 FF FF reads back as 0xFF8 and 0xFFF, and 4 bytes
    // on FAT16.
    written = written && image_->write(g.fatOffset(copy), head16, g.fatBits == 12 ? 3 : 4);
  }
  if (!options.label.empty()) {
    uint8_t entry[32] = {};
    std::memcpy(entry, label.data(), 11);
    entry[11] = kFatAttrVolumeLabel;
    written = written && image_->write(g.rootOffset(), entry, sizeof entry);
  }
  if (!written) return FatStatus::IoError;
  return mount() ? FatStatus::Ok : FatStatus::IoError;
}

FatStatus FatCore::release(uint64_t generation) {
  // mount() has already dropped the holds of older generations, so a late release from one of them
  // must not lower the count of the current writers.
  if (generation != generation_ || holds_ == 0) return FatStatus::Ok;
  --holds_;
  return settle(FatStatus::Ok);
}

FatStatus FatCore::settle(FatStatus status) {
  if (holds_ > 0) return status;
  if (image_->commit()) {
    // Copied only after the commit succeeds: until then a cluster freed in fat_ still belongs to
    // the committed volume.
    committedFat_ = fat_;
    return status;
  }
  // fat_ and the free count hold changes that were not kept, so they are read again. The new
  // generation also stops any reader still open.
  mount();
  return FatStatus::IoError;
}

FatFormatOptions FatCore::reformatOptions() const {
  FatFormatOptions options = options_;
  options.label.clear();
  if (usable_) {
    options.volumeBytes = uint64_t{geometry_.totalSectors} * kSectorBytes;
    options.rootEntries = static_cast<uint16_t>(geometry_.rootEntries);
    options.sectorsPerCluster = static_cast<uint8_t>(geometry_.sectorsPerCluster);
  } else if (image_->size() >= kSectorBytes) {
    options.volumeBytes = image_->size();
  }
  FatGeometry check;
  if (!planGeometry(options, check)) options.sectorsPerCluster = 0;  // a shape of its own
  return options;
}

bool FatCore::read(uint64_t offset, uint8_t* buffer, size_t length) const {
  return image_->read(offset, buffer, length);
}

bool FatCore::write(uint64_t offset, const uint8_t* data, size_t length) {
  return unreferenced(offset, length) ? image_->writeUnreferenced(offset, data, length)
                                      : image_->write(offset, data, length);
}

bool FatCore::unreferenced(uint64_t offset, size_t length) const {
  // A range starting before the data area (boot sector, FATs, root directory) counts as
  // referenced. So does an empty one, for which length - 1 below could wrap.
  if (!usable_ || length == 0 || offset < geometry_.dataOffset()) return false;
  const uint64_t bytes = geometry_.clusterBytes();
  const uint64_t first = (offset - geometry_.dataOffset()) / bytes + 2;
  // The last byte decides, not the one after it: with 2048-byte clusters, 3000 bytes from 1000
  // into the data area end at byte 3999 and cover clusters 2 and 3.
  const uint64_t last = (offset + length - 1 - geometry_.dataOffset()) / bytes + 2;
  if (last >= uint64_t{geometry_.clusterCount} + 2) return false;
  for (uint64_t cluster = first; cluster <= last; ++cluster) {
    if (entryIn(committedFat_, geometry_.fatBits, static_cast<uint32_t>(cluster)) != 0)
      return false;
  }
  return true;
}

bool FatCore::isDataCluster(uint32_t cluster) const {
  return usable_ && cluster >= 2 && cluster < geometry_.clusterCount + 2;
}

bool FatCore::isEndOfChain(uint32_t value) const {
  return value >= (geometry_.fatBits == 12 ? 0xFF8u : 0xFFF8u);
}

uint32_t FatCore::fatEntry(uint32_t cluster) const {
  return entryIn(fat_, geometry_.fatBits, cluster);
}

// Changes memory only, so flushFat() has to follow. It expects a data cluster, as it does not
// check the offset the way entryIn() does.
void FatCore::setEntry(uint32_t cluster, uint32_t value) {
  size_t at;
  if (geometry_.fatBits == 12) {
    at = cluster + cluster / 2;
    uint16_t pair = getLe16(&fat_[at]);
    // The pair also holds 4 bits of the neighbouring entry, which must survive: storing 0xABC for
    // cluster 3 over the pair 0x1235 gives 0xABC5.
    pair = cluster & 1 ? static_cast<uint16_t>((pair & 0x000F) | (value & 0xFFF) << 4)
                       : static_cast<uint16_t>((pair & 0xF000) | (value & 0xFFF));
    putLe16(&fat_[at], pair);
  } else {
    at = size_t{cluster} * 2;
    putLe16(&fat_[at], static_cast<uint16_t>(value));
  }
  // Equal bounds mean nothing is dirty. Otherwise one span grows to cover both changes: entries at
  // bytes 6 and 20 give [6, 22).
  if (dirtyLow_ == dirtyHigh_) {
    dirtyLow_ = at;
    dirtyHigh_ = at + 2;
  } else {
    dirtyLow_ = std::min(dirtyLow_, at);
    dirtyHigh_ = std::max(dirtyHigh_, at + 2);
  }
}

bool FatCore::flushFat() {
  bool written = true;
  if (dirtyLow_ < dirtyHigh_) {
    for (uint32_t copy = 0; copy < geometry_.fatCount; ++copy) {
      written = written && image_->write(geometry_.fatOffset(copy) + dirtyLow_, &fat_[dirtyLow_],
                                         dirtyHigh_ - dirtyLow_);
    }
  }
  dirtyLow_ = dirtyHigh_ = 0;
  return written;
}

FatStatus FatCore::chain(uint32_t first, std::vector<uint32_t>& out) const {
  out.clear();
  if (first == 0) return FatStatus::Ok;
  uint32_t cluster = first;
  while (true) {
    // A link to 0 or to a bad cluster ends here too. out keeps the clusters met so far, which
    // freeChain() relies on.
    if (!isDataCluster(cluster) || out.size() >= geometry_.clusterCount) return FatStatus::Corrupt;
    out.push_back(cluster);
    const uint32_t next = fatEntry(cluster);
    if (isEndOfChain(next)) return FatStatus::Ok;
    cluster = next;
  }
}

FatStatus FatCore::allocate(uint32_t count, uint32_t linkFrom, std::vector<uint32_t>& out) {
  out.clear();
  if (!usable_) return FatStatus::Unusable;
  if (count > freeClusters_) return FatStatus::VolumeFull;
  const uint32_t endMark = geometry_.fatBits == 12 ? 0xFFF : 0xFFFF;
  uint32_t previous = linkFrom;
  uint32_t cluster = nextFree_;
  for (uint32_t scanned = 0; out.size() < count && scanned < geometry_.clusterCount; ++scanned) {
    if (!isDataCluster(cluster)) cluster = 2;
    if (fatEntry(cluster) == 0) {
      // The end mark goes in before the previous cluster links here, so the chain is ended at
      // every step. With linkFrom 3 and clusters 5 and 7 free, the result is 3, 5, 7, end.
      setEntry(cluster, endMark);
      if (isDataCluster(previous)) setEntry(previous, cluster);
      previous = cluster;
      out.push_back(cluster);
      --freeClusters_;
    }
    ++cluster;
  }
  nextFree_ = isDataCluster(cluster) ? cluster : 2;
  if (!flushFat()) return FatStatus::IoError;
  return out.size() == count ? FatStatus::Ok : FatStatus::Corrupt;
}

FatStatus FatCore::freeChain(uint32_t first) {
  std::vector<uint32_t> clusters;
  chain(first, clusters);  // a damaged chain is freed as far as it is sound
  for (uint32_t cluster : clusters) {
    if (fatEntry(cluster) == 0) continue;  // met twice in a looping chain
    setEntry(cluster, 0);
    ++freeClusters_;
  }
  if (!clusters.empty()) nextFree_ = std::min(nextFree_, clusters.front());
  return flushFat() ? FatStatus::Ok : FatStatus::IoError;
}

FatStatus FatCore::truncateAfter(uint32_t last) {
  if (!isDataCluster(last)) return FatStatus::Corrupt;
  // Read before the end mark overwrites it. The shortened chain is flushed before the rest is
  // freed, so it does not point at free clusters.
  const uint32_t next = fatEntry(last);
  setEntry(last, geometry_.fatBits == 12 ? 0xFFF : 0xFFFF);
  if (!flushFat()) return FatStatus::IoError;
  return isEndOfChain(next) || !isDataCluster(next) ? FatStatus::Ok : freeChain(next);
}

FatStatus FatCore::zeroCluster(uint32_t cluster) {
  if (!isDataCluster(cluster)) return FatStatus::Corrupt;
  const std::vector<uint8_t> zeros(geometry_.clusterBytes(), 0);
  return write(geometry_.clusterOffset(cluster), zeros.data(), zeros.size()) ? FatStatus::Ok
                                                                             : FatStatus::IoError;
}

}  // namespace plyrsim
