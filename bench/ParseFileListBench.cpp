// ParseFileList on the largest listing a player can send: 2047 directory entries, here 682 files
// with two long-name entries each and one more short entry.

#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "engine/PlayerEngine.h"
#include "link/ByteOrder.h"
#include "link/simulated/SimulatedDevices.h"

using namespace plyrlink;

namespace {

constexpr size_t kEntries = 2047;
constexpr size_t kEntryBytes = 32;

// Puts 13 UTF-16 characters of text starting at from into a long-name entry.
void putNameCharacters(uint8_t* entry, const char16_t* text, size_t from) {
  static constexpr size_t kOffsets[13] = {1, 3, 5, 7, 9, 14, 16, 18, 20, 22, 24, 28, 30};
  for (size_t i = 0; i < 13; ++i) putLe16(entry + kOffsets[i], text[from + i]);
}

std::vector<uint8_t> listingData() {
  std::vector<uint8_t> data(8 + kEntries * kEntryBytes, 0);
  putBe32(data.data(), 64u << 20);
  putBe32(data.data() + 4, 32u << 20);
  const char16_t longName[] = u"A rather long song name.mp3";  // 26 characters and its end
  uint8_t* entry = data.data() + 8;
  size_t used = 0;
  for (int file = 0; used + 3 <= kEntries; ++file, used += 3, entry += 3 * kEntryBytes) {
    entry[0] = 0x42;  // second and last part of the name, first in the directory
    entry[11] = 0x0F;
    putNameCharacters(entry, longName, 13);
    entry[32] = 0x01;
    entry[32 + 11] = 0x0F;
    putNameCharacters(entry + 32, longName, 0);
    uint8_t* shortEntry = entry + 64;
    std::memcpy(shortEntry, "A_RATH~1MP3", 11);
    shortEntry[6] = static_cast<uint8_t>('0' + file % 10);
    shortEntry[11] = 0x20;
    putLe32(shortEntry + 28, 4'000'000);
  }
  std::memcpy(entry, "README     ", 11);
  return data;
}

void BM_ParseFileList(benchmark::State& state) {
  VirtualClock clock;
  SimulatedPlayer sim((resetProcessState(), "QX-48V"), clock);
  SimulatedDeviceProvider devices(sim, clock, true);
  PlayerEngine engine(clock, devices);
  const std::vector<uint8_t> data = listingData();
  FileList list;
  for (auto _ : state) {
    engine.ParseFileList(list, data.data(), static_cast<uint32_t>(data.size()));
    benchmark::DoNotOptimize(list.count);
  }
  state.counters["files"] = list.count;
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * kEntries));
}

}  // namespace

BENCHMARK(BM_ParseFileList);
