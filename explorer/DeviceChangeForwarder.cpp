#include "DeviceChangeForwarder.h"

#include <QMetaObject>

#include "ExplorerSession.h"
#include "PlayerControl.h"

namespace explorer {
namespace {
// The event code of "the device nodes changed", the one the control acts on.
constexpr int32_t kDeviceNodesChanged = 7;

}  // namespace

DeviceChangeForwarder::DeviceChangeForwarder(PlayerControl& control, ExplorerSession& session)
    : control_(control), session_(session) {}

DeviceChangeForwarder::~DeviceChangeForwarder() {
  if (thread_.joinable()) thread_.join();
}

void DeviceChangeForwarder::deviceChanged() {
  const std::lock_guard<std::mutex> lock(mutex_);
  if (running_) {
    pending_ = true;
    return;
  }
  // The previous forwarding has ended (running_ is false), so this join returns at once.
  if (thread_.joinable()) thread_.join();
  running_ = true;
  thread_ = std::thread([this] { forward(); });
}

void DeviceChangeForwarder::forward() {
  for (;;) {
    control_.DeviceChange(kDeviceNodesChanged);
    // Runs in the session's own time, also when this forwarder is gone by then.
    QMetaObject::invokeMethod(
        &session_, [session = &session_] { session->refreshIfIdle(); }, Qt::QueuedConnection);
    const std::lock_guard<std::mutex> lock(mutex_);
    if (!pending_) {
      running_ = false;
      return;
    }
    pending_ = false;
  }
}

}  // namespace explorer
