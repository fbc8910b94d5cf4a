#pragma once
// What the byte transfers need to know about the connected player, filled by the engine from
// its model descriptor so the link layer never looks at model names.

#include <cstdint>

namespace plyrlink {

struct LinkModelTraits {
  // The pause on either side of a change of the port's transport time-out.
  uint32_t timeoutPauseMs = 200;
  // The player takes 1024-byte command packets when the engine asks for them.
  bool usbLargePackets = false;
  // Every USB call hands over the whole padded buffer again instead of what is left of it,
  // and the packet size stays as announced.
  bool usbWholeBuffer = false;
  // The share of the time-out one USB read poll stands for.
  uint32_t usbPollStepMs = 200;
  // Parallel-port reads go in the smaller chunks this player keeps up with.
  bool smallParallelReads = false;
};

}  // namespace plyrlink
