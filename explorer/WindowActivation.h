#pragma once
// Brings another program's top-level window to the front, restoring it when it is minimised, by
// asking the window manager (_NET_ACTIVE_WINDOW) on the X display. Without an X display, or when
// the window does not exist there, nothing happens.

#include <cstdint>

namespace explorer {

void bringWindowToFront(uint32_t window);

}  // namespace explorer
