#pragma once
// The number texts of the window.

#include <QString>
#include <cstdint>

namespace explorer {

// 1234567 as "1,234,567".
QString FormatThousands(int64_t number);
// A rate as the shortest decimal text that reads back as the same number ("1234.5", "0.25").
QString generalDecimal(double value);

}  // namespace explorer
