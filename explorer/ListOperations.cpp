// The two listings: the start-up refresh, which first makes sure a player answers, and the list
// refresh of the Refresh button.

#include "ListOperations.h"

#include "ExplorerWindow.h"
#include "Pauser.h"
#include "PlayerControl.h"

namespace explorer {

namespace {

// The window's preparation both listings share.
QString prepareListing(Preparation& preparation) {
  preparation.begin();
  preparation.markRunning();
  return {};
}

}  // namespace

QString RefreshOperation::prepare(Preparation& preparation) { return prepareListing(preparation); }

void RefreshOperation::run(const OperationContext& context) {
  ExplorerWindow& window = context.window;
  PlayerControl& control = context.control;
  guarded(
      context,
      [&] {
        // The first two checks stay quiet: a player just plugged in may need them; the third
        // one's errors are shown.
        window.setSuppressErrors(true);
        bool found = false;
        for (int attempt = 0; attempt < 3; ++attempt) {
          found = control.CheckPlayer();
          if (found) break;
          context.pauser.pause(kPauseAfterFailedCheckMs);
          if (attempt >= 1) window.setSuppressErrors(false);
        }
        window.setSuppressErrors(false);
        if (found) {
          listAgain(context);
          window.FillFileList();
          window.ShowMemoryTotals();
        }
      },
      // Errors must not stay hidden after a check that threw.
      [&] { window.setSuppressErrors(false); });
  finish(context);
}

QString ListOperation::prepare(Preparation& preparation) { return prepareListing(preparation); }

void ListOperation::run(const OperationContext& context) {
  ExplorerWindow& window = context.window;
  PlayerControl& control = context.control;
  guarded(
      context,
      [&] {
        {
          const RetryScope retry(control, kRetryListing);
          if (listAgain(context)) window.FillFileList();
        }
        window.ShowMemoryTotals();
      },
      [&] { listAgain(context); });
  finish(context);
}

}  // namespace explorer
