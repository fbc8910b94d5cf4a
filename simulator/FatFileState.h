#pragma once
// What an open reader or writer remembers of its file (shared by FatFile.cpp, which works on it,
// and FatVolume.cpp, which opens it).

#include <cstdint>
#include <utility>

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
  explicit State(FatCore& c) : core(&c), generation(c.generation()) { c.hold(); }
  ~State() { endHold(); }
  State(const State&) = delete;
  State& operator=(const State&) = delete;
  // The file is done with: the image may take it (the status of that commit).
  FatStatus endHold() {
    return std::exchange(holding, false) ? core->release(generation) : FatStatus::Ok;
  }

  FatCore* core;
  uint64_t generation;
  bool holding = true;
  uint32_t directoryCluster = 0;  // 0: the root
  size_t slot = 0;                // where the short entry was last seen
  uint64_t entryOffset = 0;
  ShortName name{};
  uint32_t firstCluster = 0;
  uint32_t lastCluster = 0;  // last cluster of the chain (0: no data yet)
  uint32_t size = 0;
};

}  // namespace plyrsim
