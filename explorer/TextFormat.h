#pragma once
// The number texts of the window.

#include <QString>
#include <cstdint>

namespace explorer {

// 1234567 as "1,234,567".
QString FormatThousands(int64_t number);
// A rate in general decimal form with up to 15 significant digits ("1234.5", "200000").
QString generalDecimal(double value);

}  // namespace explorer
