#pragma once
// The player control as plyr holds it: created by its ProgID through the C ABI and reached only
// through its dispatch interface, member by member, by DISPID.

#include <cstdint>
#include <deque>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

#include "plyrlink.h"

namespace plyr {

class ConsoleNotifications;

// The arguments of one call, in their declared order; keeps the texts they point to alive.
class CallArgs {
 public:
  CallArgs& text(const std::string& value);
  CallArgs& i4(int32_t value);
  CallArgs& i2(int16_t value);
  CallArgs& boolean(bool value);
  // A short the member writes into; read it with outputI2 after the call.
  CallArgs& outputI2();
  int16_t outputI2(size_t position) const;
  plyrlink_variant* data() { return values_.data(); }
  uint32_t count() const { return static_cast<uint32_t>(values_.size()); }

 private:
  std::vector<plyrlink_variant> values_;
  std::deque<std::string> texts_;
};

// The control answered a call with something other than a result: a fault of plyr, not of the
// player.
class DispatchError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class ControlClient {
 public:
  static constexpr const char* kProgId = "PLYRLINK.PlyrlinkCtrl.1";

  ControlClient() = default;
  ~ControlClient();
  ControlClient(const ControlClient&) = delete;
  ControlClient& operator=(const ControlClient&) = delete;

  // Creates the control (through the registry file when it is registered) and routes its events
  // and message boxes to console; the control's result code when that fails.
  int32_t create(ConsoleNotifications& console);

  // Ends the member that runs on another thread at its next check. Safe from any thread, as the
  // control allows for Stop: it touches nothing of this object but the control's handle.
  void stopFromAnyThread();

  bool callBool(const std::string& member, CallArgs args = {});
  int32_t callLong(const std::string& member, CallArgs args = {});
  int16_t callShort(const std::string& member, CallArgs args = {});
  std::string callText(const std::string& member, CallArgs args = {});
  // A BOOL member whose outputs the caller reads from args afterwards.
  bool callWithOutputs(const std::string& member, CallArgs& args);

  void putLong(const std::string& property, int32_t value);
  void putBool(const std::string& property, bool value);
  void putText(const std::string& property, const std::string& value);
  int32_t getLong(const std::string& property);
  bool getBool(const std::string& property);
  std::string getText(const std::string& property);

 private:
  int32_t dispid(const std::string& name);
  plyrlink_variant invoke(const std::string& member, int32_t kind, CallArgs* args);

  plyrlink_control* control_ = nullptr;
  std::map<std::string, int32_t> dispids_;
};

}  // namespace plyr
