// The copies from the PC to the player's external memory: one file, the files chosen in the open
// dialog, and the files dropped from the shell.

#include "CopyToPlayerOperations.h"

#include "ExplorerWindow.h"
#include "OperationState.h"
#include "Pauser.h"
#include "PlayerControl.h"
#include "PlayerNames.h"
#include "TransferNames.h"

namespace explorer {

namespace {

// Gives false for a stop, a refused name and a failed copy alike, and the batch loops end on each
// of them. The name is checked before the control is called, so a refused file costs no transfer.
bool copyToPlayer(const OperationContext& context, const QString& pcFile) {
  if (stopRequested(context)) return false;
  const QString target = playerTargetName(pcFile);
  if (const QString problem = playerNameProblem(target); !problem.isEmpty()) {
    context.window.showError(problem);
    return false;
  }
  return context.control.CopyToExternalMemory(pcFile, target);
}

// The position of the file copied in round i of n: the last file first, the first file last, the
// others where they are.
qsizetype multipleFilesPosition(qsizetype i, qsizetype n) {
  // With n = 4 the rounds take positions 3, 1, 2, 0, so each file comes up exactly once. With n =
  // 1 the first test already gives position 0.
  if (i == 0) return n - 1;
  if (i == n - 1) return 0;
  return i;
}

// The files of a batch are the work the window's state records.
QString prepareBatch(Preparation& preparation, const QStringList& pcFiles) {
  preparation.begin();
  preparation.state().workList = pcFiles;
  preparation.markRunning();
  return {};
}

}  // namespace

// Unlike prepareBatch, this neither records a work list nor marks the operation running.
QString CopyOperation::prepare(Preparation& preparation) {
  preparation.begin();
  return {};
}

void CopyOperation::run(const OperationContext& context) {
  ExplorerWindow& window = context.window;
  guarded(
      context,
      [&] {
        window.HideProgress();
        window.ShowFileInfo(kPcFileKind, pcFile_);
        const bool copied = copyToPlayer(context, pcFile_);
        showMaxRate(context, true);
        // The list and the totals show the new file without a Refresh.
        if (copied) {
          // The scope closes with this block, so the retry setting covers the relisting but not
          // the totals below.
          const RetryScope retry(context.control, kRetryAfterCopy);
          listAgain(context);
        }
        window.ShowMemoryTotals();
      },
      [&] { listAgain(context); });
  // This one leaves panel 1 and UiBusy as they are.
  window.FillFileList();
  window.EnableUi(true);
  // Cleared last, so the operation counts as busy until the list is filled and the actions are
  // enabled.
  context.state.busy = false;
}

QString CopyMultipleFilesOperation::prepare(Preparation& preparation) {
  return prepareBatch(preparation, pcFiles_);
}

void CopyMultipleFilesOperation::run(const OperationContext& context) {
  ExplorerWindow& window = context.window;
  PlayerControl& control = context.control;
  guarded(
      context,
      [&] {
        const int n = static_cast<int>(pcFiles_.size());
        int copied = 0;
        {
          // Lives for the inner block only: the loop lists by hand after each file, and the object
          // is gone before the final fill and summary.
          const AutoRefreshOff listedByHand(control);
          // When this first listing fails no file is copied, but the summary below still reports 0
          // of n.
          if (listAgain(context)) {
            window.FillFileList();
            context.pauser.pause(kPauseBeforeBatchMs);
            for (int i = 0; i < n; ++i) {
              const QString& pcFile = pcFiles_.at(multipleFilesPosition(i, n));
              window.HideProgress();
              context.pauser.pause(kPauseBeforeFileMs);
              // Checked after the pauses, so that a stop made during them ends the batch before
              // the next file is announced.
              if (stopRequested(context)) break;
              window.EnableUi(false);
              window.Repaint();
              // The number shown is the round, not the place in the list: of 4 files, "1 of 4" is
              // the last one chosen.
              window.fileBegins(i + 1, n);
              window.ShowFileInfo(kPcFileKind, pcFile);
              if (!copyToPlayer(context, pcFile)) break;
              // Counted before the relisting: if the second of 3 files arrives but the listing
              // after it fails, the summary says 2 of 3.
              ++copied;
              showMaxRate(context, true);
              context.pauser.pause(kPauseAfterChangeMs);
              const RetryScope retry(control, kRetryAfterCopy);
              if (!listAgain(context)) break;
              show(context);
            }
          }
        }
        window.FillFileList();
        window.batchEnded(ExplorerWindow::Batch::CopyToPlayer, copied, n);
      },
      [&] {
        // The relisting comes first because the two calls after it read the control's listing.
        listAgain(context);
        window.FillFileList();
        window.ShowMemoryTotals();
      });
  window.HideProgress();
  finish(context);
}

QString CopyDroppedOperation::prepare(Preparation& preparation) {
  return prepareBatch(preparation, pcFiles_);
}

void CopyDroppedOperation::run(const OperationContext& context) {
  ExplorerWindow& window = context.window;
  PlayerControl& control = context.control;
  guarded(
      context,
      [&] {
        window.HideProgress();
        const AutoRefreshOff listedByHand(control);
        // Leaves only the lambda, without a summary; HideProgress and finish stand outside it.
        if (!listAgain(context)) return;
        const int n = static_cast<int>(pcFiles_.size());
        int copied = 0;
        for (const QString& pcFile : pcFiles_) {
          context.pauser.pause(kPauseBeforeFileMs);
          if (stopRequested(context)) break;
          window.EnableUi(false);
          window.Repaint();
          // Each failure ends the loop, so copied is also the number of rounds done and copied + 1
          // is this file's number.
          window.fileBegins(copied + 1, n);
          window.ShowFileInfo(kPcFileKind, pcFile);
          if (!copyToPlayer(context, pcFile)) break;
          ++copied;
          showMaxRate(context, false);
          context.pauser.pause(kPauseAfterChangeMs);
          {
            // The braces end the retry setting before show, whereas CopyMultipleFilesOperation
            // keeps it to the end of the round.
            const RetryScope retry(control, kRetryAfterCopy);
            if (!listAgain(context)) break;
          }
          show(context);
        }
        window.batchEnded(ExplorerWindow::Batch::CopyToPlayer, copied, n);
      },
      [&] {
        window.ShowMemoryTotals();
        window.FillFileList();
      });
  window.HideProgress();
  finish(context);
}

}  // namespace explorer
