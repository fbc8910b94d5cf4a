/*
 * Holds the steps the operation threads share: scoped control settings, listing and showing, the
 * closing step and the exception guard. The scopes undo their setting in the destructor, so an
 * exception on its way to guarded() has already restored the control for scopes opened inside the
 * body.
 */
#include "OperationContext.h"

#include <QtGlobal>
#include <exception>

#include "ExplorerWindow.h"
#include "OperationState.h"
#include "PlayerControl.h"
#include "TextFormat.h"

namespace explorer {

namespace {

// A property put in a destructor: a fault is logged, never thrown out of it.
template <class Put>
void putQuietly(const char* what, Put put) {
  try {
    put();
  } catch (const std::exception& error) {
    qWarning("explorer: restoring %s: %s", what, error.what());
  }
}

}  // namespace

RetryScope::RetryScope(PlayerControl& control, int32_t retry) : control_(control) {
  control_.setRetry(retry);
}

RetryScope::~RetryScope() {
  // The value goes back to 0, not to the one found on entry, so an inner scope would also end an
  // outer one's setting.
  putQuietly("Retry", [this] { control_.setRetry(kNoRetry); });
}

AutoRefreshOff::AutoRefreshOff(PlayerControl& control) : control_(control) {
  control_.setAutoRefresh(false);
}

AutoRefreshOff::~AutoRefreshOff() {
  putQuietly("AutoRefresh", [this] { control_.setAutoRefresh(true); });
}

bool listAgain(const OperationContext& context) {
  const bool listed = context.control.RefreshExternalMemory();
  // The window is told of a failed listing as well as a good one.
  context.window.listedAgain(listed);
  return listed;
}

void show(const OperationContext& context) {
  context.window.FillFileList();
  context.window.ShowMemoryTotals();
}

void showMaxRate(const OperationContext& context, bool blankBeforeUnit) {
  // Nothing measured (a link without a rate): no "MAX 0 kbps".
  const double highest = context.window.maxRate();
  if (highest <= 0) return;
  context.window.setStatusPanel(2, QStringLiteral("MAX ") + rateText(highest, blankBeforeUnit));
}

void finish(const OperationContext& context) {
  context.window.EnableUi(true);
  context.window.setStatusPanel(1, kWaitingText);
  context.window.setUiBusy(false);
  // busy goes last, so Operations::running() names this job until the window calls above have
  // returned.
  context.state.busy = false;
}

namespace {

// Runs steps and logs whatever they throw; returns false when they threw.
bool shielded(const char* name, const std::function<void()>& steps) {
  try {
    steps();
    return true;
  } catch (const std::exception& error) {
    qWarning("explorer: %s: %s", name, error.what());
  } catch (...) {
    qWarning("explorer: %s: an unknown exception", name);
  }
  return false;
}

}  // namespace

void guarded(const OperationContext& context, const std::function<void()>& body,
             const std::function<void()>& onException) {
  // The exception steps run only after body threw, and an empty onException is skipped instead of
  // called.
  if (!shielded(context.name, body) && onException) shielded(context.name, onException);
}

}  // namespace explorer
