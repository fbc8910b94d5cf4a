#pragma once
// What the background operations share: the busy flag and the two lists every operation reuses.
// The lists are touched only when an operation is created (window thread) and by the one
// operation running.

#include <QStringList>
#include <atomic>

namespace explorer {

struct OperationState {
  // True from the creation of an operation until its thread ends.
  std::atomic<bool> busy{false};
  QStringList workList;
  QStringList indexList;
};

}  // namespace explorer
