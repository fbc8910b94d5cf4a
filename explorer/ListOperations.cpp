// The two listings: the start-up refresh, which first makes sure a player answers, and the list
// refresh of the Refresh button.

#include "ExplorerWindow.h"
#include "OperationBodies.h"
#include "Pauser.h"
#include "PlayerControl.h"

namespace explorer {

void runRefresh(const OperationContext& context) {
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

void runGetFileInfo(const OperationContext& context) {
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
