#pragma once
// The player's command table: what it answers to each framed command.

#include <cstdint>
#include <span>
#include <vector>

#include "SimApi.h"

namespace plyrsim {

struct CommandContext {
  const ModelProfile& profile;
  uint8_t statusFlags = 0;  // FLAGS of the status reply
};

// Builds the reply to one complete frame ('#' … '.'). Returns false when the player stays silent.
bool answerFrame(std::span<const uint8_t> frame, const CommandContext& context,
                 std::vector<uint8_t>& reply);

// Builds the docking station's answer to the bare ":Y." request; false when no station answers.
bool answerStation(const CommandContext& context, bool stationPresent, std::vector<uint8_t>& reply);

}  // namespace plyrsim
