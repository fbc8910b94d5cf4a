#pragma once
// What the background operations share: the busy flag and the two lists every operation reuses.
// The lists are touched only when an operation is created (window thread) and by the one
// operation running.

#include <QStringList>
#include <atomic>

namespace explorer {

// Which operation runs; the window's Stop treats a format apart, as the player finishes it.
enum class OperationKind { None, Copy, CopyToPc, Delete, Format, Listing, Rename, Replace };

struct OperationState {
  // True from the creation of an operation until its thread ends.
  std::atomic<bool> busy{false};
  // The operation created last; None before the first.
  std::atomic<OperationKind> kind{OperationKind::None};
  // The user pressed Stop, or the explorer closes: a batch starts no further file. The control
  // forgets a Stop that comes between its calls, so the operations look here too.
  std::atomic<bool> stopRequested{false};
  QStringList workList;
  QStringList indexList;
};

}  // namespace explorer
