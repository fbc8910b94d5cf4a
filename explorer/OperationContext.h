#pragma once
// What one operation thread works with, and the steps the operations share: listing again,
// showing, the finish step and the exception guard.

#include <QString>
#include <cstdint>
#include <functional>

#include "OperationState.h"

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

// The fixed pauses of the choreography, in milliseconds.
// Before the loop of a multi-file copy and of a delete: the player settles after the listing.
inline constexpr int32_t kPauseBeforeBatchMs = 3000;
// Before each file of a batch.
inline constexpr int32_t kPauseBeforeFileMs = 2000;
// After a file is copied to the player or deleted, before listing again: the player writes its
// directory meanwhile.
inline constexpr int32_t kPauseAfterChangeMs = 6000;
// After each copy to the PC and after a move.
inline constexpr int32_t kPauseAfterTransferMs = 3000;
// After a check that found no player.
inline constexpr int32_t kPauseAfterFailedCheckMs = 3000;

// The control's Retry counts the operations set around their calls.
inline constexpr int32_t kNoRetry = 0;
inline constexpr int32_t kRetryListing = 2;
inline constexpr int32_t kRetryDeleteSmall = 3;
inline constexpr int32_t kRetryDeleteLarge = 5;
inline constexpr int32_t kRetryAfterDelete = 5;
inline constexpr int32_t kRetryAfterCopy = 7;

// Sets the control's Retry for a scope; it is 0 again when the scope ends, however it ends.
class RetryScope {
 public:
  RetryScope(PlayerControl& control, int32_t retry);
  ~RetryScope();
  RetryScope(const RetryScope&) = delete;
  RetryScope& operator=(const RetryScope&) = delete;

 private:
  PlayerControl& control_;
};

// Turns the control's AutoRefresh off for a scope (the operation lists when it chooses); it is on
// again when the scope ends, however it ends.
class AutoRefreshOff {
 public:
  explicit AutoRefreshOff(PlayerControl& control);
  ~AutoRefreshOff();
  AutoRefreshOff(const AutoRefreshOff&) = delete;
  AutoRefreshOff& operator=(const AutoRefreshOff&) = delete;

 private:
  PlayerControl& control_;
};

inline const QString kRunningText = QStringLiteral("Running...");
inline const QString kWaitingText = QStringLiteral("Waiting...");
// The kind ShowFileInfo takes for a PC file; any other kind names a file of the player.
inline const QString kPcFileKind = QStringLiteral(".");
inline const QString kPlayerFileKind = QStringLiteral("E");

// Lists the external memory again; false when the control's call failed.
bool listAgain(const OperationContext& context);
// Stop was pressed (or the explorer closes) since the operation began: no further file starts.
inline bool stopRequested(const OperationContext& context) {
  return context.state.stopRequested.load();
}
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
