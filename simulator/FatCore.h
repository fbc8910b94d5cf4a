#pragma once
// A volume's internals shared by the volume, its readers and its writers: the image, the
// geometry from the boot sector, and the file allocation table (kept decoded in memory and
// written through to every FAT copy of the image). Changes are committed to the image when a
// volume call ends, unless a writer holds them back until it closes. Data written to clusters
// that were free at the last commit goes to the image outside its journal (FatImage.h): no
// committed structure refers to them.

#include <cstdint>
#include <memory>
#include <vector>

#include "FatImage.h"
#include "FatLayout.h"
#include "FatVolume.h"

namespace plyrsim {

class FatCore {
 public:
  FatCore(std::unique_ptr<FatImage> image, const FatFormatOptions& options);

  // Reads the boot sector and the FAT; false (and unusable) when they do not make a volume.
  bool mount();
  FatStatus format(const FatFormatOptions& options);
  // Options that format() without arguments uses: the current volume's shape.
  FatFormatOptions reformatOptions() const;

  bool usable() const { return usable_; }
  const FatGeometry& geometry() const { return geometry_; }
  // Changes with every format or reload, so readers and writers of the old volume stop.
  uint64_t generation() const { return generation_; }

  // An open writer holds commits back, so that its file appears whole or not at all.
  void hold() { ++holds_; }
  // Ends a hold taken in this generation; the last one commits.
  FatStatus release(uint64_t generation);
  // Ends a volume call that may have changed the image: commits unless held. IoError when the
  // image could not be kept (the volume is then reloaded as last committed), else status.
  FatStatus settle(FatStatus status);

  bool read(uint64_t offset, uint8_t* buffer, size_t length) const;
  bool write(uint64_t offset, const uint8_t* data, size_t length);

  bool isDataCluster(uint32_t cluster) const;
  bool isEndOfChain(uint32_t value) const;
  uint32_t fatEntry(uint32_t cluster) const;
  // The clusters of a chain in order; Corrupt when it leaves the data area or is longer than the
  // volume has clusters (a loop). first 0 is the empty chain.
  FatStatus chain(uint32_t first, std::vector<uint32_t>& out) const;
  uint32_t freeClusters() const { return freeClusters_; }
  // Takes count free clusters, links them into a chain hung after linkFrom (0: a new chain) and
  // ends it. VolumeFull (nothing taken) when too few are free.
  FatStatus allocate(uint32_t count, uint32_t linkFrom, std::vector<uint32_t>& out);
  // Frees a chain from first on, as far as it is sound.
  FatStatus freeChain(uint32_t first);
  // Ends a chain at last and frees what followed it.
  FatStatus truncateAfter(uint32_t last);
  FatStatus zeroCluster(uint32_t cluster);

 private:
  void setEntry(uint32_t cluster, uint32_t value);
  bool flushFat();
  // True when every cluster the range of the data area covers was free at the last commit.
  bool unreferenced(uint64_t offset, size_t length) const;

  std::unique_ptr<FatImage> image_;
  FatFormatOptions options_;
  FatGeometry geometry_;
  bool usable_ = false;
  uint64_t generation_ = 0;
  int holds_ = 0;
  std::vector<uint8_t> fat_;           // the first FAT as on disk
  std::vector<uint8_t> committedFat_;  // the first FAT as of the last commit
  size_t dirtyLow_ = 0;
  size_t dirtyHigh_ = 0;  // bytes of fat_ not yet written: [dirtyLow_, dirtyHigh_)
  uint32_t freeClusters_ = 0;
  uint32_t nextFree_ = 2;  // where the search for a free cluster resumes
};

}  // namespace plyrsim
