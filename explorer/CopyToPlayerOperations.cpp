// The copies from the PC to the player's external memory: one file, the files chosen in the open
// dialog, and the files dropped from the shell.

#include "ExplorerWindow.h"
#include "OperationBodies.h"
#include "OperationState.h"
#include "Pauser.h"
#include "PlayerControl.h"
#include "TransferNames.h"

namespace explorer {

namespace {

bool copyToPlayer(const OperationContext& context, const QString& pcFile) {
  return context.control.CopyToExternalMemory(pcFile, playerTargetName(pcFile));
}

// The position of the file copied in round i of n: the last file first, the first file last, the
// others where they are.
qsizetype multipleFilesPosition(qsizetype i, qsizetype n) {
  if (i == 0) return n - 1;
  if (i == n - 1) return 0;
  return i;
}

}  // namespace

void runCopy(const OperationContext& context, const QString& pcFile) {
  ExplorerWindow& window = context.window;
  guarded(
      context,
      [&] {
        window.HideProgress();
        window.ShowFileInfo(kPcFileKind, pcFile);
        copyToPlayer(context, pcFile);
        showMaxRate(context, true);
        window.ShowMemoryTotals();
      },
      [&] { listAgain(context); });
  // This one leaves panel 1 and UiBusy as they are.
  window.FillFileList();
  window.EnableUi(true);
  context.state.busy = false;
}

void runCopyMultipleFiles(const OperationContext& context, const QStringList& pcFiles) {
  ExplorerWindow& window = context.window;
  PlayerControl& control = context.control;
  guarded(
      context,
      [&] {
        control.setAutoRefresh(false);
        if (listAgain(context)) {
          window.FillFileList();
          context.pauser.pause(3000);
          const qsizetype n = pcFiles.size();
          for (qsizetype i = 0; i < n; ++i) {
            const QString& pcFile = pcFiles.at(multipleFilesPosition(i, n));
            window.HideProgress();
            context.pauser.pause(2000);
            window.EnableUi(false);
            window.Repaint();
            window.ShowFileInfo(kPcFileKind, pcFile);
            if (!copyToPlayer(context, pcFile)) break;
            showMaxRate(context, true);
            context.pauser.pause(6000);
            control.setRetry(7);
            if (!listAgain(context)) break;
            show(context);
            control.setRetry(0);
          }
        }
        control.setAutoRefresh(true);
        window.FillFileList();
      },
      [&] {
        listAgain(context);
        window.FillFileList();
        window.ShowMemoryTotals();
      });
  window.HideProgress();
  finish(context);
}

void runCopyDragAndDrop(const OperationContext& context, const QStringList& pcFiles) {
  ExplorerWindow& window = context.window;
  PlayerControl& control = context.control;
  guarded(
      context,
      [&] {
        window.HideProgress();
        control.setAutoRefresh(false);
        if (!listAgain(context)) return;
        for (const QString& pcFile : pcFiles) {
          context.pauser.pause(2000);
          window.EnableUi(false);
          window.Repaint();
          window.ShowFileInfo(kPcFileKind, pcFile);
          if (!copyToPlayer(context, pcFile)) break;
          showMaxRate(context, false);
          context.pauser.pause(6000);
          control.setRetry(7);
          if (!listAgain(context)) break;
          control.setRetry(0);
          show(context);
        }
      },
      [&] {
        window.ShowMemoryTotals();
        window.FillFileList();
      });
  guarded(context, [&] {
    control.setAutoRefresh(true);
    window.HideProgress();
  });
  finish(context);
}

}  // namespace explorer
