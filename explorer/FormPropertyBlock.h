#pragma once
// The control's property block as the main window stores it: the control's extent of 2646 x 1323
// HIMETRIC, every property at its default, and Card TRUE.

#include <array>
#include <cstdint>

namespace explorer {

extern const std::array<uint8_t, 82> kFormPropertyBlock;

}  // namespace explorer
