#pragma once
// How a member wraps its one engine operation: link detection, connect, retries with their
// pause, the user's Stop, the errors after which retrying is hopeless, and the disconnect.

#include <functional>

namespace plyrlink {

class CTunelinkCtrl;

using EngineOperation = std::function<int()>;

// The retries are counted by the Retry property; the result is the operation's. A cycle whose
// operation never ran returns 0, also when the link detection's probe connected.
int RunOperationCycle(CTunelinkCtrl& ctrl, const EngineOperation& operation);
// Probes USB, then ECP, else settles on bidirectional mode; the link properties follow.
int AutoDetectLink(CTunelinkCtrl& ctrl);
// "Broken by user" and OnStop; the running cycle ends its loop.
void UserBreak(CTunelinkCtrl& ctrl);

// The call forms.
int retryCycle(CTunelinkCtrl& ctrl, const EngineOperation& operation);
int forcedRetryCycle(CTunelinkCtrl& ctrl, const EngineOperation& operation);
int oneShotCall(CTunelinkCtrl& ctrl, const EngineOperation& operation);
int modeAwareOneShotCall(CTunelinkCtrl& ctrl, const EngineOperation& operation);
int directCall(const EngineOperation& operation);

}  // namespace plyrlink
