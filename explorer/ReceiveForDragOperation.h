#pragma once
// TKReceiveForDrag: files dragged out of the list that were not received yet, received into the
// private drag folder with the progress of a copy to the PC, so that the next drag hands them
// over at once.

#include <QCoreApplication>
#include <QList>

#include "ListedFile.h"
#include "Operation.h"

namespace explorer {

class DragOutFolder;

class ReceiveForDragOperation : public Operation {
  Q_DECLARE_TR_FUNCTIONS(ReceiveForDragOperation)

 public:
  // folder outlives the operation.
  ReceiveForDragOperation(QList<ListedFile> files, DragOutFolder& folder)
      : Operation(OperationKind::CopyToPc, "TKReceiveForDrag"),
        files_(std::move(files)),
        folder_(folder) {}
  // Refuses when no private folder could be made.
  QString prepare(Preparation& preparation) override;
  void run(const OperationContext& context) override;

 private:
  const QList<ListedFile> files_;
  DragOutFolder& folder_;
};

}  // namespace explorer
