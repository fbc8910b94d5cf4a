#include "OperationCycle.h"

#include <string>

#include "ControlProcessState.h"
#include "EventSink.h"
#include "TunelinkCtrl.h"
#include "ValueRestorer.h"

namespace plyrlink {

namespace {
constexpr uint32_t kRetryPauseMs = 1000;

std::string retryMessage(int attempt) { return "Retry " + std::to_string(attempt) + " ..."; }

// The engine cannot open a link that is still open (after an attempt whose operation failed, or
// a link the container holds), so the cycle closes that one first.
int connectAfresh(PlayerEngine& e) {
  if (e.Connected) e.base_Disconnect();
  return e.base_Connect();
}
}  // namespace

void UserBreak(CTunelinkCtrl& ctrl) {
  ctrl.fire(event::kOnMessage, {Variant::string("Broken by user")});
  ctrl.fire(event::kOnStop);
  controlProcessState().UserBreakSeen = true;
}

int AutoDetectLink(CTunelinkCtrl& ctrl) {
  PlayerEngine& e = ctrl.engine();
  const ValueRestorer ignoreVersion(e.m_ignoreVersion, 1);
  const ValueRestorer quiet(e.Quiet, 1);
  if (e.LinkKind != kLinkUsb) e.base_Disconnect();
  int result = 0;
  for (int kind : {kLinkUsb, kLinkEcp}) {
    e.LinkKind = kind;
    // A connect that succeeds clears Quiet; every probe stays silent.
    e.Quiet = 1;
    result = e.base_Connect();
    if (result == 1) {
      e.base_Disconnect();
      break;
    }
  }
  if (result != 1) e.LinkKind = kLinkByte;
  {
    auto p = ctrl.props();
    p->ECP = e.LinkKind == kLinkEcp;
    p->Byte = e.LinkKind == kLinkByte;
    p->USB = e.LinkKind == kLinkUsb;
  }
  {
    const ValueRestorer probe(e.process().autoDetectProbe, true, false);
    e.Quiet = 1;
    e.base_Identify();
  }
  ctrl.setModified();
  return result;
}

int RunOperationCycle(CTunelinkCtrl& ctrl, const EngineOperation& operation) {
  PlayerEngine& e = ctrl.engine();
  ControlProcessState& state = controlProcessState();
  int result = 0;
  state.FatalErrorSeen = false;
  state.UserBreakSeen = false;
  // The probe's connect says which link answers, not that the operation succeeded.
  if (ctrl.props()->AutoDetectCommunication) AutoDetectLink(ctrl);
  // Retry is read at every attempt: a container may lower it from another thread (with Stop).
  for (int attempt = 0; attempt <= ctrl.props()->Retry; ++attempt) {
    ctrl.applyQueuedSettings();
    // Like StopRequested, a Stop that came before this connect is forgotten.
    ctrl.takeStopRequest();
    if (connectAfresh(e) == 1) {
      result = operation();
      if (result == 1) break;
    }
    // The engine forgets a Stop when it closes the link on its way out of the operation.
    const bool stopped = ctrl.takeStopRequest();
    if (e.StopRequested.load() || stopped || state.UserBreakSeen) {
      UserBreak(ctrl);
      break;
    }
    if (state.FatalErrorSeen) break;
    if (result == 0 && attempt != ctrl.props()->Retry)
      ctrl.fire(event::kOnMessage, {Variant::string(retryMessage(attempt + 1))});
    e.clock().sleepMs(kRetryPauseMs);
  }
  ctrl.refreshIdentification();
  e.base_Disconnect();
  return result;
}

int retryCycle(CTunelinkCtrl& ctrl, const EngineOperation& operation) {
  if (controlProcessState().connectionMode == ConnectionMode::Held) return operation();
  return RunOperationCycle(ctrl, operation);
}

int forcedRetryCycle(CTunelinkCtrl& ctrl, const EngineOperation& operation) {
  return RunOperationCycle(ctrl, operation);
}

int oneShotCall(CTunelinkCtrl& ctrl, const EngineOperation& operation) {
  PlayerEngine& e = ctrl.engine();
  // A plain connect: an open stream keeps its buffered data for the close.
  const int connected = e.base_Connect();
  if (connected != 1) return connected;
  const int result = operation();
  e.base_Disconnect();
  return result;
}

int modeAwareOneShotCall(CTunelinkCtrl& ctrl, const EngineOperation& operation) {
  if (controlProcessState().connectionMode == ConnectionMode::Held) return operation();
  return oneShotCall(ctrl, operation);
}

int directCall(const EngineOperation& operation) { return operation(); }

}  // namespace plyrlink
