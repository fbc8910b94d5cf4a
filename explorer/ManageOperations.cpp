// The operations that change the external memory's entries in place: delete, format, rename and
// the move within the list.

#include <algorithm>

#include "ExplorerWindow.h"
#include "OperationBodies.h"
#include "Pauser.h"
#include "PlayerControl.h"
#include "TextFormat.h"
#include "TransferNames.h"

namespace explorer {

namespace {

// Files of 11 MiB and more take longer to delete, so they get more attempts.
int32_t deleteRetry(int32_t size) { return size / 1024 / 1024 > 10 ? 5 : 3; }

}  // namespace

void runDelete(const OperationContext& context, const QStringList& captions,
               const QStringList& rows, const std::function<void()>& startRefresh) {
  ExplorerWindow& window = context.window;
  PlayerControl& control = context.control;
  guarded(
      context,
      [&] {
        control.setAutoRefresh(false);
        context.pauser.pause(3000);
        const qsizetype n = std::min(captions.size(), rows.size());
        for (qsizetype i = 0; i < n; ++i) {
          context.pauser.pause(2000);
          // The entries deleted before this one have left the list.
          const int32_t index = rows.at(i).toInt() - static_cast<int32_t>(i);
          const int32_t size = control.GetFileSizeInExternalMemory(index);
          window.setFileLabels(namePart(captions.at(i)),
                               FormatThousands(size) + QStringLiteral("bytes"));
          control.setRetry(deleteRetry(size));
          if (!control.DeleteFileInExternalMemory(captions.at(i))) break;
          control.setRetry(5);
          context.pauser.pause(6000);
          if (!listAgain(context)) break;
          show(context);
          control.setRetry(0);
        }
        control.setAutoRefresh(true);
        control.setRetry(5);
        listAgain(context);
        control.setRetry(0);
        window.FillFileList();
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
        control.setAutoRefresh(false);
        if (control.FormatExternalMemory()) window.ShowMemoryTotals();
        control.setAutoRefresh(true);
        control.setRetry(2);
        listAgain(context);
        control.setRetry(0);
      },
      [&] { listAgain(context); });
  guarded(context, [&] { show(context); });
  finish(context);
}

void runRename(const OperationContext& context, const QString& newName, const QString& oldName) {
  ExplorerWindow& window = context.window;
  guarded(
      context, [&] { context.control.RenameInExternalMemory(oldName, newName); },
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
        control.setAutoRefresh(false);
        if (firstSelectedRow >= 0) {
          // Dragged upwards, the last name goes first so that the names keep their order.
          if (dropIndex < firstSelectedRow) {
            for (auto name = captions.crbegin(); name != captions.crend(); ++name)
              control.ReplaceInExternalMemory(*name, dropIndex);
          } else {
            for (const QString& name : captions) control.ReplaceInExternalMemory(name, dropIndex);
          }
          context.pauser.pause(3000);
        }
        control.setAutoRefresh(true);
        listAgain(context);
      },
      [&] { window.setUiBusy(false); });
  guarded(context, [&] { window.FillFileList(); });
  finish(context);
}

}  // namespace explorer
