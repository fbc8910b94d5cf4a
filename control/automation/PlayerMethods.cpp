// Members that talk to the player as a whole: link, status, identification, keys, clock, fonts
// and firmware, and the members kept for containers written against older controls.

#include <cstdint>

#include "ControlDialogs.h"
#include "MethodHelpers.h"
#include "PropertiesFromEngine.h"
#include "ValueRestorer.h"

namespace plyrlink::methods {

namespace {
// Milliseconds, spent in full by every GetPlayerStatus call that has a link.
constexpr uint32_t kStatusSettleMs = 2000;
// Counts registrations, not connects: each attempt may connect twice.
constexpr int kFontAttempts = 3;

ConnectionMode mode() { return controlProcessState().connectionMode; }

Variant checkPlayer(CTunelinkCtrl& c) {
  PlayerEngine& e = c.engine();
  const ValueRestorer ignoreVersion(e.m_ignoreVersion, 1, 0);
  return boolResult(modeAwareOneShotCall(c, [&e] { return e.base_CheckPlayer(); }));
}

// The text itself carries the outcome: the call form's result is dropped, and an empty string
// tells the container that no version was read.
Variant playerVersion(CTunelinkCtrl& c) {
  PlayerEngine& e = c.engine();
  std::string version;
  {
    const ValueRestorer quiet(e.Quiet, 1, 0);
    modeAwareOneShotCall(c, [&e, &version] {
      // Set again because the connect made just before this operation clears Quiet when it
      // succeeds.
      e.Quiet = 1;
      version = e.base_GetPlayerVersion();
      return version.empty() ? 0 : 1;
    });
  }
  // Runs after the inner block, so the restorer has already ended. An empty version leaves the
  // identification properties as they were.
  if (!version.empty()) c.refreshIdentification();
  return fromPlayer(version);
}

Variant stationVersion(CTunelinkCtrl& c) {
  PlayerEngine& e = c.engine();
  std::string version;
  {
    const ValueRestorer quiet(e.Quiet, 1, 0);
    // Also in Held mode, where the held link is closed first: the engine opens no link twice.
    if (e.Connected) e.base_Disconnect();
    // The bare one-shot form connects and disconnects whatever the connection mode is, so the link
    // is closed when it returns.
    oneShotCall(c, [&e, &version] {
      e.Quiet = 1;
      version = e.base_GetStationVersion();
      return version.empty() ? 0 : 1;
    });
  }
  if (!version.empty()) {
    // The object props() returns lives to the end of this statement and so covers the whole copy.
    copyStationIdentification(*c.props(), e.process());
  }
  return fromPlayer(version);
}

Variant playerStatus(CTunelinkCtrl& c) {
  PlayerEngine& e = c.engine();
  // Read once, so that the connect and the disconnect below agree even if the mode changes during
  // the two-second wait.
  const bool perCall = mode() == ConnectionMode::PerCall;
  if (perCall && e.base_Connect() != 1) return boolResult(0);
  const int result = e.base_GetPlayerStatus();
  // The pause comes before the disconnect and before the result is looked at, so a failed status
  // request takes the full time too.
  e.clock().sleepMs(kStatusSettleMs);
  if (perCall) e.base_Disconnect();
  // On failure the status properties keep their earlier values.
  if (result != 0) {
    copyPlayerStatus(*c.props(), e.process());
  }
  return boolResult(result);
}

// The forced cycle makes its own connection even in Held mode: it closes a link that is open,
// retries as the Retry property says, and leaves the link closed. With Retry at 2 the key is sent
// up to three times. The indexes into a follow the parameter order of the SendKey row in
// playerMethods().
Variant sendKey(CTunelinkCtrl& c, Args a) {
  uint16_t received = 0;
  std::string text = playerText(a[3]);
  int32_t length = 0;
  // The container's signed 16 bits are taken as a bit pattern: -1 reaches the engine as 65535.
  const auto key = static_cast<uint16_t>(a[0].asI2());
  const auto parameter = static_cast<uint16_t>(a[1].asI2());
  const int result = forcedRetryCycle(
      c, [&] { return c.engine().base_SendKey(key, parameter, received, text, length); });
  // The outputs are written whatever the result, and stay 0 if no attempt got a connection. The
  // key goes back as the same 16 bits, so 40000 shows as -25536.
  a[2].assign(Variant::i2(static_cast<int16_t>(received)));
  a[4].assign(Variant::i4(length));
  return boolResult(result);
}

// The upgrade always goes over USB and without identification, for good.
Variant firmwareUpgrade(CTunelinkCtrl& c, const std::string& file) {
  PlayerEngine& e = c.engine();
  e.m_ignoreVersion = 1;
  // Sets only the engine's link kind; the ECP, USB and Byte properties are not touched here.
  e.LinkKind = kLinkUsb;
  if (e.base_Connect() == 0) return boolResult(0);
  const int result = e.base_FirmwareUpgrade(kInternal, file);
  e.base_Disconnect();
  return boolResult(result);
}

// The link stays open after the clock is set.
Variant setTimer(CTunelinkCtrl& c) {
  PlayerEngine& e = c.engine();
  if (e.base_Connect() == 0) return boolResult(0);
  return boolResult(e.base_SetDateTime());
}

// Tries the registration up to three times, each on a fresh link that is closed again before the
// next attempt. It uses no operation cycle, so the Retry property, the pause between attempts and
// the check for a Stop do not apply.
Variant registerFont(CTunelinkCtrl& c, const std::string& file, int code) {
  PlayerEngine& e = c.engine();
  int result = 0;
  for (int attempt = 0; attempt < kFontAttempts; ++attempt) {
    // The second connect runs only when the first returns 0. Two zeros in a row end the whole
    // call, with no further attempts.
    if (e.base_Connect() == 0 && e.base_Connect() == 0) return boolResult(0);
    result = e.base_RegisterSystemFont(file, code);
    e.base_Disconnect();
    if (result == 1) break;
  }
  return boolResult(result);
}
}  // namespace

// Builds the rows that tie each name and number to its code. The lambdas must capture nothing,
// since a row holds a plain function pointer; what they need comes in as the control and its
// arguments. A true at the end of a parameter marks an output.
std::vector<MemberEntry> playerMethods() {
  using T = ParamType;
  using C = CTunelinkCtrl;
  const std::vector<ParamInfo> changeDir = {{"strDirNames", T::String}, {"shSpecialOrder", T::I2}};
  return {
      method("Stop", kDispidStop, T::Void, {},
             [](C& c, Args) {
               c.requestStop();
               return Variant();
             }),
      method("SetWindowHandle", 73, T::Bool, {{"Handle", T::I4}},
             [](C& c, Args a) {
               // Going through the unsigned 32-bit type keeps a negative handle from being
               // sign-extended where pointers have 64 bits: -1 becomes 0xFFFFFFFF, with the upper
               // half zero.
               const auto handle = static_cast<uintptr_t>(static_cast<uint32_t>(a[0].asI4()));
               c.engine().NotifyWindow = reinterpret_cast<void*>(handle);
               return Variant::boolean(true);
             }),
      method("CheckPlayer", 78, T::Bool, {}, [](C& c, Args) { return checkPlayer(c); }),
      method("GetPlayerVersion", 79, T::String, {}, [](C& c, Args) { return playerVersion(c); }),
      method("GetDockingStationVersion", 80, T::String, {},
             [](C& c, Args) { return stationVersion(c); }),
      method("GetSerialNumber", 81, T::Bool, {{"strSerialNumber", T::String}},
             [](C&, Args) { return Variant::boolean(true); }),
      method("ConvertSC4ToWAV", 82, T::Bool, {{"strSrcFile", T::String}, {"strTarFile", T::String}},
             [](C& c, Args a) {
               const std::string source = a[0].asString(), target = a[1].asString();
               // Runs the engine directly, with no connect or retry around it.
               return boolResult(
                   directCall([&] { return c.engine().base_ConvertSC4ToWAV(source, target); }));
             }),
      method("DoTest", 83, T::Bool, {},
             [](C& c, Args) {
               return boolResult(directCall([&c] { return c.engine().base_Test(); }));
             }),
      method("GetPlayerStatus", 84, T::Bool, {}, [](C& c, Args) { return playerStatus(c); }),
      method("SendKey", 109, T::Bool,
             {{"intDev", T::I2},
              {"intKey", T::I2},
              {"intReceivedKey", T::I2, true},
              {"strBuff", T::String},
              {"intBuff", T::I4, true}},
             sendKey),
      method("FirmwareUpgrade", 116, T::Bool, {{"strFileName", T::String}},
             [](C& c, Args a) { return firmwareUpgrade(c, a[0].asString()); }),
      method("ChangeDirInInternalMemory", 117, T::Bool, changeDir,
             [](C&, Args) { return Variant::boolean(false); }),
      method("ChangeDirInExternalMemory", 118, T::Bool, changeDir,
             [](C&, Args) { return Variant::boolean(false); }),
      method("StartCommMode", 119, T::Bool, {}, [](C&, Args) { return Variant::boolean(true); }),
      method("EndCommMode", 120, T::Bool, {}, [](C&, Args) { return Variant::boolean(true); }),
      method("SetTimerInPD", 121, T::Bool, {}, [](C& c, Args) { return setTimer(c); }),
      method("RegisterDeviceSystemFont", 125, T::Bool,
             {{"strFontFileName", T::String}, {"intCode", T::I4}},
             [](C& c, Args a) { return registerFont(c, a[0].asString(), a[1].asI4()); }),
      method("Connect", 126, T::Bool, {},
             [](C& c, Args) {
               const int result = c.engine().base_Connect();
               // From now on retryCycle and modeAwareOneShotCall run the bare operation, with no
               // connect, retry or disconnect of their own, until Disconnect sets the mode back.
               controlProcessState().connectionMode = ConnectionMode::Held;
               return boolResult(result);
             }),
      method("Disconnect", 127, T::Void, {},
             [](C& c, Args) {
               c.engine().base_Disconnect();
               // Members that follow the mode open and close a link for each call again.
               controlProcessState().connectionMode = ConnectionMode::PerCall;
               return Variant();
             }),
      method("AboutBox", kDispidAboutBox, T::Void, {},
             [](C& c, Args) {
               showAboutBox(c);
               return Variant();
             }),
  };
}

}  // namespace plyrlink::methods
