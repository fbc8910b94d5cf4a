/*
 * Answers device-change events with progress texts and blocking waits on the engine's clock, and
 * paints the control by sampling a small picture that is computed pixel by pixel, not stored.
 */
#include "ControlWindow.h"

#include "TunelinkCtrl.h"

namespace plyrlink {

namespace {
constexpr uint32_t kSettleMs = 4000;
constexpr int kPictureSize = 32;
constexpr uint32_t kWhite = 0xFFFFFFFF;
constexpr uint32_t kBody = 0xFF404850;
constexpr uint32_t kScreen = 0xFF9FD0F0;
constexpr uint32_t kWheel = 0xFFA0A8B0;

bool inCircle(int x, int y, int radius) {
  const int dx = x - 16, dy = y - 21;
  return dx * dx + dy * dy <= radius * radius;
}

// The control's picture: a small player with its display and its wheel.
uint32_t picturePixel(int x, int y) {
  // The order decides: outside the body first, then the display, then the ring between radius 2
  // and 5, so the hub keeps the body colour.
  if (x < 8 || x > 23 || y < 2 || y > 29) return kWhite;
  if (x >= 10 && x <= 21 && y >= 5 && y <= 13) return kScreen;
  if (inCircle(x, y, 5) && !inCircle(x, y, 2)) return kWheel;
  return kBody;
}
}  // namespace

int handleDeviceChange(CTunelinkCtrl& ctrl, int eventCode) {
  PlayerEngine& e = ctrl.engine();
  e.ReportProgressText("norvik: Event occured!!");
  e.clock().sleepMs(kSettleMs);
  // Events of other kinds have cost one wait of 4 seconds by now; a node change waits twice, 8
  // seconds.
  if (eventCode != kDeviceNodesChanged) return 0;
  e.ReportProgressText("norvik: Device is changed");
  e.clock().sleepMs(kSettleMs);
  return 1;
}

bool drawControl(uint32_t* pixels, int32_t width, int32_t height, int32_t stride) {
  if (!pixels || width <= 0 || height <= 0 || stride < width) return false;
  for (int32_t y = 0; y < height; ++y) {
    uint32_t* row = pixels + static_cast<size_t>(y) * static_cast<size_t>(stride);
    // The product is 64-bit so that it cannot overflow; y = 50 of height 100 gives 50 * 32 / 100 =
    // 16.
    const int pictureY = static_cast<int>(int64_t{y} * kPictureSize / height);
    for (int32_t x = 0; x < width; ++x)
      row[x] = picturePixel(static_cast<int>(int64_t{x} * kPictureSize / width), pictureY);
  }
  return true;
}

}  // namespace plyrlink
