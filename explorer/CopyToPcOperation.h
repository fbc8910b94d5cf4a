#pragma once
// TKCopyToPC: the selected player files to the PC. The first target is asked for, the later files
// go to the same folder without asking unless a file of that name is already there.

#include <QStringList>

#include "Operation.h"

namespace explorer {

class CopyToPcOperation : public Operation {
 public:
  explicit CopyToPcOperation(QStringList captions)
      : Operation(OperationKind::CopyToPc, "TKCopyToPC"), captions_(std::move(captions)) {}
  QString prepare(Preparation& preparation) override;
  void run(const OperationContext& context) override;

 private:
  const QStringList captions_;
};

}  // namespace explorer
