#pragma once
// The private folder that files dragged out of the list are received into, so that a file manager
// or the desktop copies them from there: made under the explorer's runtime folder, mode 0700, and
// removed with its files when the explorer ends. Its name carries the explorer's pid, so that the
// next start removes the folders of explorers that were killed. Player names are outside input:
// each becomes a safe PC name inside the folder. A file counts as received for the listing entry it
// came from, so that a file changed on the player since is received again.
//
// Threads: received() is called on an operation thread, the rest on the window thread; the
// record of what was received is guarded.

#include <QHash>
#include <QList>
#include <QString>
#include <QTemporaryDir>
#include <QUrl>
#include <memory>
#include <mutex>

#include "ListedFile.h"

namespace explorer {

class DragOutFolder {
 public:
  DragOutFolder();
  ~DragOutFolder();
  DragOutFolder(const DragOutFolder&) = delete;
  DragOutFolder& operator=(const DragOutFolder&) = delete;

  // False when no private folder could be made: nothing can be dragged out then.
  bool isValid() const;
  QString path() const;
  // Where a player file is received to: always directly inside the folder.
  QString pathFor(const QString& playerName) const;
  // The file is in the folder, whole, as received for this listing entry.
  bool holds(const ListedFile& file) const;
  // The file has arrived at pathFor(file.name); false (and nothing recorded) when what arrived
  // is not the listed size.
  bool received(const ListedFile& file);
  // The URLs of the files when the folder holds every one of them, else none.
  QList<QUrl> urlsFor(const QList<ListedFile>& files) const;

 private:
  std::unique_ptr<QTemporaryDir> folder_;
  mutable std::mutex mutex_;
  // By path in the folder: the entry received there (two player names may share a safe name).
  QHash<QString, ListedFile> received_;
};

}  // namespace explorer
