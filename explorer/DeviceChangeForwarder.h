#pragma once
// Hands a player's arrival or departure to the control's device-change handling on a thread of its
// own (the control lets the device settle there, and waits its turn behind a running operation),
// then, back on the window thread and when no operation is busy, runs the start-up refresh so that
// the list shows what the player now holds.

#include <mutex>
#include <thread>

namespace explorer {

class ExplorerSession;
class PlayerControl;

class DeviceChangeForwarder {
 public:
  DeviceChangeForwarder(PlayerControl& control, ExplorerSession& session);
  // Waits for the forwarding under way; destroy before the session and the control.
  ~DeviceChangeForwarder();
  DeviceChangeForwarder(const DeviceChangeForwarder&) = delete;
  DeviceChangeForwarder& operator=(const DeviceChangeForwarder&) = delete;

  // On the window thread: a player came or went. Changes during a forwarding are forwarded once
  // more after it.
  void deviceChanged();

 private:
  void forward();

  PlayerControl& control_;
  ExplorerSession& session_;
  std::mutex mutex_;
  bool running_ = false;
  bool pending_ = false;
  std::thread thread_;
};

}  // namespace explorer
