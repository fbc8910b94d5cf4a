// Listing data straight from a hostile player: parsing must stay inside the data it was given
// and inside the FileList, and every name must fit its field.

#include <cstdlib>

#include "ScriptedPlayer.h"
#include "engine/PlayerEngine.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  static plyrfuzz::ScriptedAnswers none(nullptr, 0);
  static plyrfuzz::ScriptedProvider devices(none);
  static plyrlink::VirtualClock clock;
  static plyrlink::PlayerEngine engine(clock, devices);
  constexpr const char* kModels[] = {"QX-48V", "QX-L75", "QX-RB", "T37", "Ze-PL"};
  engine.process().playerModel = kModels[data[0] % std::size(kModels)];
  plyrlink::FileList list;
  engine.ParseFileList(list, data + 1, static_cast<uint32_t>(size - 1));
  if (list.count < 0 || list.count > list.capacity ||
      static_cast<size_t>(list.capacity) > list.entries.size())
    std::abort();
  for (int i = 0; i < list.count; ++i) {
    const plyrlink::FileEntry& entry = list.entries[static_cast<size_t>(i)];
    if (entry.shortName.size() > 29 || entry.longName.size() > 127) std::abort();
  }
  return 0;
}
