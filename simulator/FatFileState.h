#pragma once
// What an open reader or writer remembers of its file (shared by FatFile.cpp, which works on it,
// and FatVolume.cpp, which opens it).

#include <cstdint>

#include "FatCore.h"
#include "FatNames.h"

namespace plyrsim {

struct FatFileReader::State {
  const FatCore* core = nullptr;
  uint64_t generation = 0;
  uint32_t firstCluster = 0;
  uint32_t size = 0;
  uint32_t position = 0;
  uint32_t cluster = 0;  // the cluster holding position, once known (0: not yet looked up)
  FatStatus status = FatStatus::Ok;
};

struct FatFileWriter::State {
  FatCore* core = nullptr;
  uint64_t generation = 0;
  uint32_t directoryCluster = 0;  // 0: the root
  size_t slot = 0;                // where the short entry was last seen
  uint64_t entryOffset = 0;
  ShortName name{};
  uint32_t firstCluster = 0;
  uint32_t lastCluster = 0;  // last cluster of the chain (0: no data yet)
  uint32_t size = 0;
};

}  // namespace plyrsim
