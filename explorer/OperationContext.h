#pragma once
// What one operation thread works with, and the steps the operations share: listing again,
// showing, the finish step and the exception guard.

#include <QString>
#include <functional>

namespace explorer {

class ExplorerWindow;
class Pauser;
class PlayerControl;
struct OperationState;

struct OperationContext {
  PlayerControl& control;
  ExplorerWindow& window;
  Pauser& pauser;
  OperationState& state;
  // The operation's name, for the log line of a swallowed exception.
  const char* name;
};

inline const QString kRunningText = QStringLiteral("Running...");
inline const QString kWaitingText = QStringLiteral("Waiting...");
// The kind ShowFileInfo takes for a PC file; any other kind names a file of the player.
inline const QString kPcFileKind = QStringLiteral(".");
inline const QString kPlayerFileKind = QStringLiteral("E");

// Lists the external memory again; false when the control's call failed.
bool listAgain(const OperationContext& context);
// FillFileList followed by ShowMemoryTotals.
void show(const OperationContext& context);
// The job's highest rate in panel 2, "MAX 12.5 kbps"; some operations write it without the blank
// before "kbps".
void showMaxRate(const OperationContext& context, bool blankBeforeUnit);
// Window actions on, panel 1 "Waiting...", UiBusy off, busy flag off.
void finish(const OperationContext& context);

// Runs body; an exception leaving it (a control fault or anything else) never reaches the user:
// it is logged and the guard steps run instead, themselves shielded the same way.
void guarded(const OperationContext& context, const std::function<void()>& body,
             const std::function<void()>& onException = {});

}  // namespace explorer
