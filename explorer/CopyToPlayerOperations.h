#pragma once
// The copies from the PC to the player's external memory: one file, the files chosen in the open
// dialog, and the files dropped from the shell.

#include <QString>
#include <QStringList>

#include "Operation.h"

namespace explorer {

// TKCopy: one PC file.
class CopyOperation : public Operation {
 public:
  explicit CopyOperation(QString pcFile)
      : Operation(OperationKind::Copy, "TKCopy"), pcFile_(std::move(pcFile)) {}
  QString prepare(Preparation& preparation) override;
  void run(const OperationContext& context) override;

 private:
  const QString pcFile_;
};

// TKCopyMultipleFiles: the files chosen in the open dialog, last first, then in order, first last.
class CopyMultipleFilesOperation : public Operation {
 public:
  explicit CopyMultipleFilesOperation(QStringList pcFiles)
      : Operation(OperationKind::Copy, "TKCopyMultipleFiles"), pcFiles_(std::move(pcFiles)) {}
  QString prepare(Preparation& preparation) override;
  void run(const OperationContext& context) override;

 private:
  const QStringList pcFiles_;
};

// TKCopyDragAndDrop: the files dropped from the shell, in the dropped order.
class CopyDroppedOperation : public Operation {
 public:
  explicit CopyDroppedOperation(QStringList pcFiles)
      : Operation(OperationKind::Copy, "TKCopyDragAndDrop"), pcFiles_(std::move(pcFiles)) {}
  QString prepare(Preparation& preparation) override;
  void run(const OperationContext& context) override;

 private:
  const QStringList pcFiles_;
};

}  // namespace explorer
