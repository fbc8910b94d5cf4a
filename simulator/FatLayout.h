#pragma once
// The on-disk layout of a FAT12/FAT16 volume: little-endian fields, the geometry (where the
// FATs, the root directory and the data area start) and the boot sector that records it.

#include <cstddef>
#include <cstdint>
#include <string>

#include "FatVolume.h"

namespace plyrsim {

inline constexpr uint32_t kSectorBytes = 512;
inline constexpr uint32_t kMaxFat12Clusters = 4084;
inline constexpr uint32_t kMaxFat16Clusters = 65524;

inline uint16_t getLe16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }
inline uint32_t getLe32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
         static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24;
}
inline void putLe16(uint8_t* p, uint16_t v) {
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
}
inline void putLe32(uint8_t* p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}

struct FatGeometry {
  uint32_t totalSectors = 0;
  uint32_t sectorsPerCluster = 0;
  uint32_t reservedSectors = 0;
  uint32_t fatCount = 0;
  uint32_t fatSectors = 0;  // per FAT
  uint32_t rootEntries = 0;
  uint32_t clusterCount = 0;  // data clusters, numbered 2 … clusterCount + 1
  int fatBits = 0;            // 12 or 16, from the cluster count

  uint32_t clusterBytes() const { return sectorsPerCluster * kSectorBytes; }
  uint32_t rootSectors() const { return (rootEntries * 32 + kSectorBytes - 1) / kSectorBytes; }
  uint64_t fatOffset(uint32_t copy) const {
    return uint64_t{kSectorBytes} * (reservedSectors + copy * fatSectors);
  }
  uint64_t rootOffset() const { return fatOffset(fatCount); }
  uint64_t dataOffset() const { return rootOffset() + uint64_t{rootSectors()} * kSectorBytes; }
  uint64_t clusterOffset(uint32_t cluster) const {
    return dataOffset() + uint64_t{cluster - 2} * clusterBytes();
  }
};

// Chooses the geometry for a fresh volume; false when the options are out of range.
bool planGeometry(const FatFormatOptions& options, FatGeometry& out);

// The boot sector of a fresh volume. label is the 11-byte field, already padded.
void buildBootSector(const FatGeometry& geometry, const uint8_t label[11], uint32_t serial,
                     uint8_t sector[kSectorBytes]);

// Reads the geometry back from a boot sector, checking every field against the image size.
// False when it does not describe a FAT12/FAT16 volume with 512-byte sectors that fits.
bool parseBootSector(const uint8_t sector[kSectorBytes], uint64_t imageBytes, FatGeometry& out);

// Offset of the volume label field in the boot sector.
inline constexpr size_t kBootLabelOffset = 43;

}  // namespace plyrsim
