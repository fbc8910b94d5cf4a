// Files dragged out of the list that were not received yet: received into the private drag
// folder, with the progress of a copy to the PC, so that the next drag hands them over at once.

#include <QFile>

#include "DragOutFolder.h"
#include "ExplorerWindow.h"
#include "OperationBodies.h"
#include "Pauser.h"
#include "PlayerControl.h"

namespace explorer {

void runReceiveForDrag(const OperationContext& context, const QList<ListedFile>& files,
                       DragOutFolder& folder) {
  ExplorerWindow& window = context.window;
  guarded(context, [&] {
    const int n = static_cast<int>(files.size());
    int number = 0;
    int ready = 0;
    for (const ListedFile& file : files) {
      if (stopRequested(context)) break;
      window.fileBegins(++number, n);
      window.ShowFileInfo(kPlayerFileKind, file.name);
      if (folder.holds(file)) {
        ++ready;
        continue;
      }
      const QString target = folder.pathFor(file.name);
      if (!context.control.CopyFromExternalMemory(file.name, target) || !folder.received(file)) {
        // Nothing half-received stays where a drop would take it.
        QFile::remove(target);
        break;
      }
      ++ready;
      showMaxRate(context, false);
      context.pauser.pause(kPauseAfterTransferMs);
    }
    window.batchEnded(ExplorerWindow::Batch::DragOut, ready, n);
  });
  guarded(context, [&] {
    window.ShowMemoryTotals();
    window.HideProgress();
  });
  finish(context);
}

}  // namespace explorer
