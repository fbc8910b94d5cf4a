#include "CopyToPcOperation.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include "ExplorerWindow.h"
#include "Pauser.h"
#include "PlayerControl.h"
#include "TransferNames.h"

namespace explorer {

namespace {

// The target the user picks in the save dialog, with the player file's extension when the chosen
// name has none; empty when the user cancels.
QString askTarget(ExplorerWindow& window, const QString& suggested, const QString& playerName) {
  const QString chosen = window.askSaveTarget(suggested);
  return chosen.isEmpty() ? chosen : withPlayerExtension(chosen, playerName);
}

bool existsOnPc(const QString& path) {
  const QFileInfo info(path);
  return info.exists() || info.isSymLink();
}

}  // namespace

QString CopyToPcOperation::prepare(Preparation& preparation) {
  preparation.begin();
  preparation.state().workList = captions_;
  preparation.markRunning();
  return {};
}

void CopyToPcOperation::run(const OperationContext& context) {
  ExplorerWindow& window = context.window;
  guarded(context, [&] {
    QString folder;
    const int n = static_cast<int>(captions_.size());
    int number = 0;
    int copied = 0;
    for (const QString& name : captions_) {
      if (stopRequested(context)) break;
      window.EnableUi(false);
      window.fileBegins(++number, n);
      window.ShowFileInfo(kPlayerFileKind, name);
      const QString pcName = safePcFileName(name);
      QString target;
      if (folder.isEmpty()) {
        target = askTarget(window, pcName, name);
        if (target.isEmpty()) continue;
        folder = QFileInfo(target).absolutePath();
      } else {
        const QString inFolder = QDir(folder).filePath(pcName);
        target = existsOnPc(inFolder) ? askTarget(window, inFolder, name) : inFolder;
        if (target.isEmpty()) continue;
      }
      // A failed copy removes what it left, but never a file that was there before: the control
      // replaces a target only once the whole file has arrived, so an older file is still whole.
      const bool existedBefore = existsOnPc(target);
      if (!context.control.CopyFromExternalMemory(name, target)) {
        if (!existedBefore && existsOnPc(target)) QFile::remove(target);
        break;
      }
      ++copied;
      showMaxRate(context, false);
      context.pauser.pause(kPauseAfterTransferMs);
    }
    window.batchEnded(ExplorerWindow::Batch::CopyToPc, copied, n);
  });
  guarded(context, [&] {
    window.ShowMemoryTotals();
    window.HideProgress();
  });
  finish(context);
}

}  // namespace explorer
