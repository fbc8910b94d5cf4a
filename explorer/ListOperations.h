#pragma once
// The two listings: the start-up refresh, which first makes sure a player answers, and the list
// refresh of the Refresh button.

#include "Operation.h"

namespace explorer {

// TKRefresh: the start-up refresh.
class RefreshOperation : public Operation {
 public:
  RefreshOperation() : Operation(OperationKind::Listing, "TKRefresh") {}
  QString prepare(Preparation& preparation) override;
  void run(const OperationContext& context) override;
};

// TKGetFileInfo: the list refresh.
class ListOperation : public Operation {
 public:
  ListOperation() : Operation(OperationKind::Listing, "TKGetFileInfo") {}
  QString prepare(Preparation& preparation) override;
  void run(const OperationContext& context) override;
};

}  // namespace explorer
