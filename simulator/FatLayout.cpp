/*
 * Plans where the parts of a FAT12 or FAT16 volume go and converts that plan to and from a boot
 * sector. A fresh volume goes through planGeometry, which tries cluster sizes until the cluster
 * count suits a FAT width, and buildBootSector records the outcome. An existing volume goes
 * through parseBootSector, which works out the cluster count and the width again from the stored
 * fields. Both directions use the same cluster limits and the same FAT size formula.
 */
#include "FatLayout.h"

#include <cstring>

namespace plyrsim {
namespace {

constexpr uint64_t kMinVolumeBytes = 1u << 20;
constexpr uint64_t kMaxVolumeBytes = uint64_t{2} << 30;
constexpr uint32_t kMaxRootEntries = 4096;

// Two entries more than there are clusters, because data clusters are numbered from 2. For 4084
// clusters at 12 bits that is 4086 entries, 6129 bytes and so 12 sectors.
uint32_t fatSectorsFor(uint32_t clusters, int bits) {
  const uint64_t bytes = (uint64_t{clusters + 2} * static_cast<uint32_t>(bits) + 7) / 8;
  return static_cast<uint32_t>((bytes + kSectorBytes - 1) / kSectorBytes);
}

// Settles the FAT size for one FAT width: the FAT must cover the clusters left beside it.
void settle(FatGeometry& g, int bits) {
  g.fatBits = bits;
  g.fatSectors = 1;
  // The FAT's size and the cluster count depend on each other. A one-sector FAT gives the largest
  // count; the FAT then grows until it covers the clusters that remain, and each growth can only
  // lower that count.
  for (int round = 0; round < 8; ++round) {
    const uint32_t overhead = g.reservedSectors + g.fatCount * g.fatSectors + g.rootSectors();
    g.clusterCount =
        g.totalSectors > overhead ? (g.totalSectors - overhead) / g.sectorsPerCluster : 0;
    const uint32_t needed = fatSectorsFor(g.clusterCount, bits);
    if (needed <= g.fatSectors) return;
    g.fatSectors = needed;
  }
}

// Tries FAT12 first, then FAT16. False when no cluster fits or when even FAT16 cannot number them
// all; a larger cluster size may then still work.
bool planWithClusterSize(FatGeometry& g) {
  g.reservedSectors = 1;
  settle(g, 12);
  if (g.clusterCount <= kMaxFat12Clusters) return g.clusterCount > 0;
  settle(g, 16);
  if (g.clusterCount > kMaxFat16Clusters) return false;
  if (g.clusterCount > kMaxFat12Clusters) return true;
  // Between the two: FAT12 leaves too many clusters, FAT16's larger FAT too few. Stay FAT12 and
  // reserve the sectors of the clusters FAT12 cannot address.
  settle(g, 12);
  // The surplus goes into the reserved area: 4090 clusters of 16 sectors reserve 6 * 16 = 96 more
  // sectors. The FAT is then settled again for the smaller count.
  g.reservedSectors += (g.clusterCount - kMaxFat12Clusters) * g.sectorsPerCluster;
  settle(g, 12);
  return g.clusterCount > 0 && g.clusterCount <= kMaxFat12Clusters;
}

bool isPowerOfTwo(uint32_t v) { return v != 0 && (v & (v - 1)) == 0; }

}  // namespace

bool planGeometry(const FatFormatOptions& options, FatGeometry& out) {
  if (options.volumeBytes < kMinVolumeBytes || options.volumeBytes > kMaxVolumeBytes) return false;
  if (options.rootEntries == 0 || options.rootEntries > kMaxRootEntries) return false;
  FatGeometry g;
  g.totalSectors = static_cast<uint32_t>(options.volumeBytes / kSectorBytes);
  g.fatCount = 2;
  // Rounded up to whole sectors of sixteen 32-byte entries: 100 becomes 112.
  g.rootEntries = (options.rootEntries + 15u) / 16u * 16u;
  if (options.sectorsPerCluster != 0) {
    if (!isPowerOfTwo(options.sectorsPerCluster) || options.sectorsPerCluster > 128) return false;
    g.sectorsPerCluster = options.sectorsPerCluster;
    if (!planWithClusterSize(g)) return false;
  } else {
    // The player's own choice: 8 KiB clusters on small memories, 16 KiB on larger ones.
    g.sectorsPerCluster = options.volumeBytes <= (8u << 20) ? 16 : 32;
    // Doubling the cluster size roughly halves the count, so the search ends at a fit or at 128
    // sectors.
    while (!planWithClusterSize(g)) {
      if (g.sectorsPerCluster >= 128) return false;
      g.sectorsPerCluster *= 2;
    }
  }
  out = g;
  return true;
}

void buildBootSector(const FatGeometry& g, const uint8_t label[11], uint32_t serial,
                     uint8_t sector[kSectorBytes]) {
  std::memset(sector, 0, kSectorBytes);
  sector[0] = 0xEB;  // jump over the parameter block
  sector[1] = 0x3C;
  sector[2] = 0x90;
  std::memcpy(sector + 3, "PLYRSIM ", 8);
  putLe16(sector + 11, kSectorBytes);
  sector[13] = static_cast<uint8_t>(g.sectorsPerCluster);
  putLe16(sector + 14, static_cast<uint16_t>(g.reservedSectors));
  sector[16] = static_cast<uint8_t>(g.fatCount);
  putLe16(sector + 17, static_cast<uint16_t>(g.rootEntries));
  // The 16-bit field stays zero when the total does not fit it, which tells parseBootSector to
  // read the 32-bit one.
  if (g.totalSectors < 0x10000) {
    putLe16(sector + 19, static_cast<uint16_t>(g.totalSectors));
  } else {
    putLe32(sector + 32, g.totalSectors);
  }
  sector[21] = 0xF8;  // fixed medium
  putLe16(sector + 22, static_cast<uint16_t>(g.fatSectors));
  putLe16(sector + 24, 32);  // sectors per track and heads: nominal, nothing reads them
  putLe16(sector + 26, 64);
  sector[36] = 0x80;
  sector[38] = 0x29;  // extended parameter block follows
  putLe32(sector + 39, serial);
  std::memcpy(sector + kBootLabelOffset, label, 11);
  // Informative text only: parseBootSector ignores it and takes the width from the cluster count.
  std::memcpy(sector + 54, g.fatBits == 12 ? "FAT12   " : "FAT16   ", 8);
  sector[62] = 0xF4;  // not bootable: halt, then loop
  sector[63] = 0xEB;
  sector[64] = 0xFD;
  sector[510] = 0x55;
  sector[511] = 0xAA;
}

bool parseBootSector(const uint8_t sector[kSectorBytes], uint64_t imageBytes, FatGeometry& out) {
  if (sector[510] != 0x55 || sector[511] != 0xAA) return false;
  if (getLe16(sector + 11) != kSectorBytes) return false;
  FatGeometry g;
  g.sectorsPerCluster = sector[13];
  g.reservedSectors = getLe16(sector + 14);
  g.fatCount = sector[16];
  g.rootEntries = getLe16(sector + 17);
  g.totalSectors = getLe16(sector + 19);
  if (g.totalSectors == 0) g.totalSectors = getLe32(sector + 32);
  g.fatSectors = getLe16(sector + 22);
  if (!isPowerOfTwo(g.sectorsPerCluster) || g.sectorsPerCluster > 128) return false;
  if (g.reservedSectors == 0 || g.fatCount == 0 || g.fatCount > 2) return false;
  if (g.rootEntries == 0 || g.fatSectors == 0 || g.totalSectors == 0) return false;
  if (uint64_t{g.totalSectors} * kSectorBytes > imageBytes) return false;
  const uint64_t overhead =
      uint64_t{g.reservedSectors} + uint64_t{g.fatCount} * g.fatSectors + g.rootSectors();
  // Checked before the subtraction below, which would wrap around in unsigned arithmetic.
  if (overhead >= g.totalSectors) return false;
  g.clusterCount = static_cast<uint32_t>((g.totalSectors - overhead) / g.sectorsPerCluster);
  if (g.clusterCount == 0 || g.clusterCount > kMaxFat16Clusters) return false;
  g.fatBits = g.clusterCount <= kMaxFat12Clusters ? 12 : 16;
  // Without this, the entries of the last clusters would lie beyond the FAT's end.
  if (fatSectorsFor(g.clusterCount, g.fatBits) > g.fatSectors) return false;
  out = g;
  return true;
}

}  // namespace plyrsim
