// Whole uploads and downloads through the simulated USB link on virtual time: the host time of
// the engine, the link and the simulated player together, and the heap a transfer needs on top of
// what was in use before it (it must not grow with the file).

#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "FatVolume.h"
#include "HeapPeak.h"
#include "engine/PlayerEngine.h"
#include "link/simulated/SimulatedDevices.h"

using namespace plyrlink;
using plyrbench::resetHeapPeak;

namespace {

constexpr uint64_t kMiB = 1024 * 1024;
// Long names, no title image, USB stream runs.
constexpr const char* kModel = "QX-63";
constexpr const char* kPlayerName = "BIG.MP3";

// A scratch folder for the player's image files and the PC files, removed at the end.
struct Scratch {
  std::string path;
  Scratch() {
    std::string pattern = std::filesystem::temp_directory_path() / "plyrbench-XXXXXX";
    if (mkdtemp(pattern.data())) path = pattern;
  }
  ~Scratch() {
    std::error_code ignored;
    std::filesystem::remove_all(path, ignored);
  }
};

struct TransferRig {
  explicit TransferRig(const std::string& folder)
      : sim((resetProcessState(), kModel), clock, plyrsim::MemorySetup{256 * kMiB, 0, folder}),
        devices(sim, clock, true),
        engine(clock, devices) {
    engine.LinkKind = kLinkUsb;
  }
  plyrsim::FatVolume& internal() { return *sim.player.memory(plyrsim::Memory::Internal); }

  VirtualClock clock;
  SimulatedPlayer sim;
  SimulatedDeviceProvider devices;
  PlayerEngine engine;
};

std::vector<uint8_t> pattern(size_t size) {
  std::vector<uint8_t> data(size);
  uint32_t x = 12345;
  for (uint8_t& b : data) b = static_cast<uint8_t>((x = x * 1103515245 + 12345) >> 16);
  return data;
}

void writeFile(const std::string& path, const std::vector<uint8_t>& data) {
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (f) {
    std::fwrite(data.data(), 1, data.size(), f);
    std::fclose(f);
  }
}

// Runs transfer once per iteration on a fresh connection with the player's directory listed,
// counting its host time and the heap it needs.
template <typename Transfer>
void measure(benchmark::State& state, TransferRig& rig, uint64_t size, Transfer transfer) {
  size_t peak = 0;
  for (auto _ : state) {
    state.PauseTiming();
    rig.internal().deleteFile("\\", kPlayerName);
    if (!rig.engine.base_Connect() || !rig.engine.base_ListDir(2, "")) {
      state.SkipWithError("no listing");
      break;
    }
    resetHeapPeak();
    state.ResumeTiming();
    if (!transfer()) {
      state.SkipWithError("transfer failed");
      break;
    }
    state.PauseTiming();
    peak = std::max(peak, plyrbench::heapPeakAboveReset());
    rig.engine.base_Disconnect();
    state.ResumeTiming();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * size));
  state.counters["heap_peak_KiB"] = static_cast<double>(peak) / 1024.0;
}

void BM_Upload(benchmark::State& state) {
  Scratch scratch;
  TransferRig rig(scratch.path);
  const uint64_t size = static_cast<uint64_t>(state.range(0)) * kMiB;
  const std::string source = scratch.path + "/big.mp3";
  writeFile(source, pattern(size));
  measure(state, rig, size, [&] { return rig.engine.base_SendFile(2, source, kPlayerName); });
}

void BM_Download(benchmark::State& state) {
  Scratch scratch;
  TransferRig rig(scratch.path);
  const uint64_t size = static_cast<uint64_t>(state.range(0)) * kMiB;
  const std::vector<uint8_t> data = pattern(size);
  const std::string target = scratch.path + "/back.mp3";
  measure(state, rig, size, [&] {
    // The player gets the file anew each time (outside the timing, like the listing).
    state.PauseTiming();
    plyrsim::FatFileWriter writer;
    bool stored = rig.internal().createFile("\\", kPlayerName, u"", 0x2EB1, 0x6DAF, writer) ==
                      plyrsim::FatStatus::Ok &&
                  writer.write(data.data(), data.size()) == plyrsim::FatStatus::Ok;
    writer.close();
    stored = stored && rig.engine.base_ListDir(2, "");
    resetHeapPeak();
    state.ResumeTiming();
    return stored && rig.engine.base_CopyFromMemory(2, kPlayerName, target);
  });
}

}  // namespace

BENCHMARK(BM_Upload)->Arg(16)->Arg(64)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Download)->Arg(16)->Arg(64)->Unit(benchmark::kMillisecond)->UseRealTime();
