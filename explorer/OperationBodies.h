#pragma once
// The thread bodies of the background operations, each with the parameters recorded when it was
// created. Every body ends with the finish step (TKCopy with its own shorter one).

#include <QList>
#include <QString>
#include <QStringList>
#include <functional>

#include "ListedFile.h"
#include "OperationContext.h"

namespace explorer {

class DragOutFolder;

// TKCopy: one PC file.
void runCopy(const OperationContext& context, const QString& pcFile);
// TKCopyMultipleFiles: the files chosen in the open dialog, last first, then in order, first last.
void runCopyMultipleFiles(const OperationContext& context, const QStringList& pcFiles);
// TKCopyDragAndDrop: the files dropped from the shell, in the dropped order.
void runCopyDragAndDrop(const OperationContext& context, const QStringList& pcFiles);
// TKCopyToPC: the selected player files, to targets chosen in the save dialog.
void runCopyToPc(const OperationContext& context, const QStringList& captions);
// The player files of a drag out of the list, received into the private drag folder.
void runReceiveForDrag(const OperationContext& context, const QList<ListedFile>& files,
                       DragOutFolder& folder);
// TKDeleteFile: the selected player files with their list rows; startRefresh starts the refresh
// that follows it, after its busy flag is clear.
void runDelete(const OperationContext& context, const QStringList& captions,
               const QStringList& rows, const std::function<void()>& startRefresh);
// TKFormat.
void runFormat(const OperationContext& context);
// TKGetFileInfo: the list refresh.
void runGetFileInfo(const OperationContext& context);
// TKRefresh: the start-up refresh, which first checks for the player.
void runRefresh(const OperationContext& context);
// TKRename.
void runRename(const OperationContext& context, const QString& newName, const QString& oldName);
// TKReplace: the selected player files moved to dropIndex.
void runReplace(const OperationContext& context, const QStringList& captions, int firstSelectedRow,
                int dropIndex);

}  // namespace explorer
