// Cost of the SmartMedia ECC of the 256-byte halves of uploaded sectors.

#include <benchmark/benchmark.h>

#include <cstdint>

#include "engine/SectorEcc.h"

namespace {

void BM_SectorEcc(benchmark::State& state) {
  uint8_t data[256];
  for (int i = 0; i < 256; ++i) data[i] = static_cast<uint8_t>(i * 13 + 7);
  uint8_t ecc[3];
  for (auto _ : state) {
    plyrlink::SectorEcc(data, ecc);
    benchmark::DoNotOptimize(ecc);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * 256);
}

}  // namespace

BENCHMARK(BM_SectorEcc);
