#pragma once
// What the explorer read of the external memory: one entry of its listing, and its totals.

#include <QDateTime>
#include <QMetaType>
#include <QString>
#include <cstdint>

namespace explorer {

// One entry of the external memory's listing.
struct ListedFile {
  QString name;
  int32_t size = 0;
  // Invalid when the player gave no date.
  QDateTime modified;
};

// The external memory's totals; a total of 0 or less means none are known.
struct MemoryTotals {
  int32_t files = 0;
  int32_t total = 0;
  int32_t free = 0;
};

}  // namespace explorer

Q_DECLARE_METATYPE(explorer::ListedFile)
Q_DECLARE_METATYPE(explorer::MemoryTotals)
