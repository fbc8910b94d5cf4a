/*
 * Carries out delete, format, rename and move on the player's external memory. Each operation has
 * two stages: prepare records the work in the Preparation and marks it running, then run drives
 * the control and reports to the window. The control's steps run inside guarded, followed by a
 * refill of the window's list and by finish. Where several entries change, the listing is re-read
 * by hand with listAgain while an AutoRefreshOff object is in scope, so the row numbers used stay
 * tied to a known listing.
 */
#include "ManageOperations.h"

#include <algorithm>

#include "ExplorerWindow.h"
#include "Pauser.h"
#include "PlayerControl.h"
#include "PlayerNames.h"
#include "TextFormat.h"
#include "TransferNames.h"

namespace explorer {

namespace {

// Files of 11 MiB and more take longer to delete, so they get more attempts.
int32_t deleteRetry(int32_t size) {
  // Integer division drops the fraction: 11534336 bytes is exactly 11 and gets the large count,
  // one byte less gives 10 and the small one.
  return size / 1024 / 1024 > 10 ? kRetryDeleteLarge : kRetryDeleteSmall;
}

// The window's preparation of most of them.
QString prepareChange(Preparation& preparation) {
  preparation.begin();
  preparation.markRunning();
  return {};
}

}  // namespace

QString DeleteOperation::prepare(Preparation& preparation) {
  preparation.begin();
  // Names and rows go into the shared state as text, rows in the same order as the names. The run
  // itself works from captions_ and rows_, not from these copies.
  preparation.state().workList = captions_;
  preparation.state().indexList.clear();
  for (int row : rows_) preparation.state().indexList.append(QString::number(row));
  preparation.markRunning();
  return {};
}

void DeleteOperation::run(const OperationContext& context) {
  ExplorerWindow& window = context.window;
  PlayerControl& control = context.control;
  guarded(
      context,
      [&] {
        // Names and rows are paired by position, so the shorter list sets the limit.
        const int n = static_cast<int>(std::min(captions_.size(), rows_.size()));
        int deleted = 0;
        {
          const AutoRefreshOff listedByHand(control);
          context.pauser.pause(kPauseBeforeBatchMs);
          for (int i = 0; i < n; ++i) {
            context.pauser.pause(kPauseBeforeFileMs);
            // Checked after the pause, so a stop requested during it takes effect before the next
            // file is announced or deleted.
            if (stopRequested(context)) break;
            window.fileBegins(i + 1, n);
            // The entries deleted before this one have left the list.
            const int32_t index = rows_.at(i) - static_cast<int32_t>(i);
            // Rows 2, 5 and 7 are read at 2, 4 and 5. This holds only if rows_ ascends and each
            // earlier deletion has succeeded, which the breaks below ensure.
            const int32_t size = control.GetFileSizeInExternalMemory(index);
            window.setFileLabels(namePart(captions_.at(i)),
                                 FormatThousands(size) + QStringLiteral("bytes"));
            const RetryScope retry(control, deleteRetry(size));
            // A failed delete ends the batch, because the index shift for later files counts on
            // every earlier one being gone.
            if (!control.DeleteFileInExternalMemory(captions_.at(i))) break;
            ++deleted;
            // The size-based retry count is for the delete alone; re-reading the list uses its
            // own.
            control.setRetry(kRetryAfterDelete);
            context.pauser.pause(kPauseAfterChangeMs);
            if (!listAgain(context)) break;
            show(context);
          }
        }
        {
          // Reached after a break too, so the list is read once more however the loop ended, now
          // outside the AutoRefreshOff scope.
          const RetryScope retry(control, kRetryAfterDelete);
          listAgain(context);
        }
        window.FillFileList();
        // Reports files actually deleted against those asked for: stopping after two of five gives
        // 2 and 5.
        window.batchEnded(ExplorerWindow::Batch::Delete, deleted, n);
      },
      [&] { listAgain(context); });
  guarded(context, [&] {
    control.Disconnect();
    window.FillFileList();
  });
  finish(context);
  // Comes after finish so that the refresh does not meet this operation's busy flag. The function
  // must not be empty, as calling an empty std::function throws.
  startRefresh_();
}

QString FormatOperation::prepare(Preparation& preparation) { return prepareChange(preparation); }

void FormatOperation::run(const OperationContext& context) {
  ExplorerWindow& window = context.window;
  PlayerControl& control = context.control;
  guarded(
      context,
      [&] {
        {
          const AutoRefreshOff listedByHand(control);
          // The totals are shown only after a successful format, but the listing below is read
          // again either way.
          if (control.FormatExternalMemory()) window.ShowMemoryTotals();
        }
        const RetryScope retry(control, kRetryListing);
        listAgain(context);
      },
      [&] { listAgain(context); });
  guarded(context, [&] { show(context); });
  finish(context);
}

QString RenameOperation::prepare(Preparation& preparation) { return prepareChange(preparation); }

void RenameOperation::run(const OperationContext& context) {
  ExplorerWindow& window = context.window;
  guarded(
      context,
      [&] {
        // The return leaves only this lambda. A refused name never reaches the control, yet the
        // refill below still runs and puts the player's own names back in the list.
        if (const QString problem = playerNameProblem(newName_); !problem.isEmpty())
          return window.showError(problem);
        context.control.RenameInExternalMemory(oldName_, newName_);
      },
      [&] { window.setUiBusy(false); });
  guarded(context, [&] {
    window.ShowMemoryTotals();
    window.FillFileList();
  });
  finish(context);
}

QString ReplaceOperation::prepare(Preparation& preparation) {
  preparation.begin();
  preparation.state().workList = captions_;
  preparation.markRunning();
  return {};
}

void ReplaceOperation::run(const OperationContext& context) {
  ExplorerWindow& window = context.window;
  PlayerControl& control = context.control;
  guarded(
      context,
      [&] {
        {
          const AutoRefreshOff listedByHand(control);
          // With nothing selected (-1) no entry moves and the pause is skipped, but the list is
          // still read again.
          if (firstSelectedRow_ >= 0) {
            // Dragged upwards, the last name goes first so that the names keep their order.
            if (dropIndex_ < firstSelectedRow_) {
              // Each move targets the same index and pushes the previous one down: for A and B
              // dropped at 1, B goes to 1, then A takes 1 and B ends at 2.
              for (auto name = captions_.crbegin(); name != captions_.crend(); ++name)
                control.ReplaceInExternalMemory(*name, dropIndex_);
            } else {
              for (const QString& name : captions_)
                control.ReplaceInExternalMemory(name, dropIndex_);
            }
            context.pauser.pause(kPauseAfterTransferMs);
          }
        }
        listAgain(context);
      },
      [&] { window.setUiBusy(false); });
  guarded(context, [&] { window.FillFileList(); });
  finish(context);
}

}  // namespace explorer
