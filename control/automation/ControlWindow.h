#pragma once
// What the control does with the host's window events and how it draws itself (at design time:
// it is invisible at run time).

#include <cstdint>

namespace plyrlink {

class CTunelinkCtrl;

inline constexpr int kDeviceNodesChanged = 7;

// A device arrived or left: the control tells the container and gives the device time to
// settle. 1 when the device nodes changed, else 0.
int handleDeviceChange(CTunelinkCtrl& ctrl, int eventCode);

// Fills the pixels (0xAARRGGBB, stride in pixels) with white and stretches the control's 32 x 32
// picture over them. False when the buffer does not make sense.
bool drawControl(uint32_t* pixels, int32_t width, int32_t height, int32_t stride);

}  // namespace plyrlink
