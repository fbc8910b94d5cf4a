/*
 * Fetches the dragged files one by one into the drag folder. prepare publishes their names as the
 * work list; run skips files the folder already holds, copies the others and reports how many are
 * ready. A stop request or the first failure ends the loop, and the files received before it stay.
 */
#include "ReceiveForDragOperation.h"

#include <QFile>

#include "DragOutFolder.h"
#include "ExplorerWindow.h"
#include "Pauser.h"
#include "PlayerControl.h"

namespace explorer {

QString ReceiveForDragOperation::prepare(Preparation& preparation) {
  // Checked before begin(), so a refusal leaves the preparation untouched.
  if (!folder_.isValid()) return tr("No private folder to drag files out through.");
  preparation.begin();
  preparation.state().workList.clear();
  for (const ListedFile& file : files_) preparation.state().workList << file.name;
  preparation.markRunning();
  return {};
}

void ReceiveForDragOperation::run(const OperationContext& context) {
  ExplorerWindow& window = context.window;
  guarded(context, [&] {
    const int n = static_cast<int>(files_.size());
    int number = 0;
    int ready = 0;
    for (const ListedFile& file : files_) {
      if (stopRequested(context)) break;
      window.fileBegins(++number, n);
      window.ShowFileInfo(kPlayerFileKind, file.name);
      if (folder_.holds(file)) {
        ++ready;
        continue;
      }
      const QString target = folder_.pathFor(file.name);
      // The folder is asked to accept the file only after the copy succeeded; either failure
      // removes the target.
      if (!context.control.CopyFromExternalMemory(file.name, target) || !folder_.received(file)) {
        // Nothing half-received stays where a drop would take it.
        QFile::remove(target);
        break;
      }
      ++ready;
      showMaxRate(context, false);
      context.pauser.pause(kPauseAfterTransferMs);
    }
    // If the second of three files fails, this reports 1 of 3.
    window.batchEnded(ExplorerWindow::Batch::DragOut, ready, n);
  });
  guarded(context, [&] {
    window.ShowMemoryTotals();
    window.HideProgress();
  });
  finish(context);
}

}  // namespace explorer
