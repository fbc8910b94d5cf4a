// The operations that change the external memory's entries in place: delete, format, rename and
// the move within the list.

#include <algorithm>

#include "ExplorerWindow.h"
#include "OperationBodies.h"
#include "Pauser.h"
#include "PlayerControl.h"
#include "PlayerNames.h"
#include "TextFormat.h"
#include "TransferNames.h"

namespace explorer {

namespace {

// Files of 11 MiB and more take longer to delete, so they get more attempts.
int32_t deleteRetry(int32_t size) {
  return size / 1024 / 1024 > 10 ? kRetryDeleteLarge : kRetryDeleteSmall;
}

}  // namespace

void runDelete(const OperationContext& context, const QStringList& captions,
               const QStringList& rows, const std::function<void()>& startRefresh) {
  ExplorerWindow& window = context.window;
  PlayerControl& control = context.control;
  guarded(
      context,
      [&] {
        const int n = static_cast<int>(std::min(captions.size(), rows.size()));
        int deleted = 0;
        {
          const AutoRefreshOff listedByHand(control);
          context.pauser.pause(kPauseBeforeBatchMs);
          for (int i = 0; i < n; ++i) {
            context.pauser.pause(kPauseBeforeFileMs);
            if (stopRequested(context)) break;
            window.fileBegins(i + 1, n);
            // The entries deleted before this one have left the list.
            const int32_t index = rows.at(i).toInt() - static_cast<int32_t>(i);
            const int32_t size = control.GetFileSizeInExternalMemory(index);
            window.setFileLabels(namePart(captions.at(i)),
                                 FormatThousands(size) + QStringLiteral("bytes"));
            const RetryScope retry(control, deleteRetry(size));
            if (!control.DeleteFileInExternalMemory(captions.at(i))) break;
            ++deleted;
            control.setRetry(kRetryAfterDelete);
            context.pauser.pause(kPauseAfterChangeMs);
            if (!listAgain(context)) break;
            show(context);
          }
        }
        {
          const RetryScope retry(control, kRetryAfterDelete);
          listAgain(context);
        }
        window.FillFileList();
        window.batchEnded(ExplorerWindow::Batch::Delete, deleted, n);
      },
      [&] { listAgain(context); });
  guarded(context, [&] {
    control.Disconnect();
    window.FillFileList();
  });
  finish(context);
  startRefresh();
}

void runFormat(const OperationContext& context) {
  ExplorerWindow& window = context.window;
  PlayerControl& control = context.control;
  guarded(
      context,
      [&] {
        {
          const AutoRefreshOff listedByHand(control);
          if (control.FormatExternalMemory()) window.ShowMemoryTotals();
        }
        const RetryScope retry(control, kRetryListing);
        listAgain(context);
      },
      [&] { listAgain(context); });
  guarded(context, [&] { show(context); });
  finish(context);
}

void runRename(const OperationContext& context, const QString& newName, const QString& oldName) {
  ExplorerWindow& window = context.window;
  guarded(
      context,
      [&] {
        if (const QString problem = playerNameProblem(newName); !problem.isEmpty())
          return window.showError(problem);
        context.control.RenameInExternalMemory(oldName, newName);
      },
      [&] { window.setUiBusy(false); });
  guarded(context, [&] {
    window.ShowMemoryTotals();
    window.FillFileList();
  });
  finish(context);
}

void runReplace(const OperationContext& context, const QStringList& captions, int firstSelectedRow,
                int dropIndex) {
  ExplorerWindow& window = context.window;
  PlayerControl& control = context.control;
  guarded(
      context,
      [&] {
        {
          const AutoRefreshOff listedByHand(control);
          if (firstSelectedRow >= 0) {
            // Dragged upwards, the last name goes first so that the names keep their order.
            if (dropIndex < firstSelectedRow) {
              for (auto name = captions.crbegin(); name != captions.crend(); ++name)
                control.ReplaceInExternalMemory(*name, dropIndex);
            } else {
              for (const QString& name : captions) control.ReplaceInExternalMemory(name, dropIndex);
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
