#pragma once
// The operations that change the external memory's entries in place: delete, format, rename and
// the move within the list.

#include <QList>
#include <QString>
#include <QStringList>
#include <functional>

#include "Operation.h"

namespace explorer {

// TKDeleteFile: the selected player files with their rows in the player's order.
class DeleteOperation : public Operation {
 public:
  // startRefresh starts the refresh that follows the delete, after its busy flag is clear.
  DeleteOperation(QStringList captions, QList<int> rows, std::function<void()> startRefresh)
      : Operation(OperationKind::Delete, "TKDeleteFile"),
        captions_(std::move(captions)),
        rows_(std::move(rows)),
        startRefresh_(std::move(startRefresh)) {}
  QString prepare(Preparation& preparation) override;
  void run(const OperationContext& context) override;

 private:
  const QStringList captions_;
  const QList<int> rows_;
  const std::function<void()> startRefresh_;
};

// TKFormat.
class FormatOperation : public Operation {
 public:
  FormatOperation() : Operation(OperationKind::Format, "TKFormat") {}
  QString prepare(Preparation& preparation) override;
  void run(const OperationContext& context) override;
};

// TKRename.
class RenameOperation : public Operation {
 public:
  RenameOperation(QString newName, QString oldName)
      : Operation(OperationKind::Rename, "TKRename"),
        newName_(std::move(newName)),
        oldName_(std::move(oldName)) {}
  QString prepare(Preparation& preparation) override;
  void run(const OperationContext& context) override;

 private:
  const QString newName_;
  const QString oldName_;
};

// TKReplace: the selected player files moved to dropIndex, both rows in the player's order.
class ReplaceOperation : public Operation {
 public:
  // firstSelectedRow is -1 when nothing is selected.
  ReplaceOperation(QStringList captions, int firstSelectedRow, int dropIndex)
      : Operation(OperationKind::Replace, "TKReplace"),
        captions_(std::move(captions)),
        firstSelectedRow_(firstSelectedRow),
        dropIndex_(dropIndex) {}
  QString prepare(Preparation& preparation) override;
  void run(const OperationContext& context) override;

 private:
  const QStringList captions_;
  const int firstSelectedRow_;
  const int dropIndex_;
};

}  // namespace explorer
