// Host-side cost of moving bulk data over USB: SendBytes and ReceiveBulkBytes through the
// simulated player on virtual time, so only our own code (and the simulator) is measured.

#include <benchmark/benchmark.h>

#include <vector>

#include "engine/PlayerEngine.h"
#include "link/simulated/SimulatedDevices.h"

using namespace plyrlink;

namespace {

// A connected engine on the simulated player. The members must stay in this order, because the
// later ones are built from those before them.
struct Rig {
  VirtualClock clock;
  SimulatedPlayer sim{"QX-48V", clock};
  SimulatedDeviceProvider devices{sim, clock, true};
  PlayerEngine engine{clock, devices};

  Rig() {
    resetProcessState();
    engine.LinkKind = kLinkUsb;
    engine.base_Connect();
    // Set by hand after connecting: bulk phase instead of command phase, and packets of 4096
    // bytes. The benchmark sizes are one and sixteen times that.
    TransferState& t = engine.transferState();
    t.usbCommandPhase = false;
    t.usbPacketSize = 4096;
  }
};

void BM_SendBytes(benchmark::State& state) {
  Rig rig;
  std::vector<uint8_t> block(static_cast<size_t>(state.range(0)), 0x5A);
  for (auto _ : state) {
    if (!rig.engine.SendBytes(block.data(), block.size())) state.SkipWithError("send failed");
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * state.range(0));
}

void BM_ReceiveBulkBytes(benchmark::State& state) {
  Rig rig;
  const size_t size = static_cast<size_t>(state.range(0));
  std::vector<uint8_t> reply(size, 0xA5);
  std::vector<uint8_t> buffer(size);
  const uint8_t identify[] = {'#', 0x00, 0x03, ':', 'Y', '.'};
  TransferState& t = rig.engine.transferState();
  for (auto _ : state) {
    state.PauseTiming();
    // The player needs a command to answer before there is anything to receive. The override goes
    // in before the command is sent, so that the answer is the block to be measured; all of this
    // stays outside the timing.
    rig.sim.player.faults().replyOverride = reply;
    t.usbCommandPhase = true;
    rig.engine.SendBytes(identify, sizeof identify);
    // Back to the state Rig set up, since the command phase was only for the send above.
    t.usbCommandPhase = false;
    t.usbPacketSize = 4096;
    state.ResumeTiming();
    if (!rig.engine.ReceiveBulkBytes(buffer.data(), buffer.size()))
      state.SkipWithError("receive failed");
  }
  // Only the reply counts, not the command: 1000 iterations of 4096 bytes give 4096000.
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * state.range(0));
}

}  // namespace

BENCHMARK(BM_SendBytes)->Arg(4096)->Arg(65536);
BENCHMARK(BM_ReceiveBulkBytes)->Arg(4096)->Arg(65536);
BENCHMARK_MAIN();
