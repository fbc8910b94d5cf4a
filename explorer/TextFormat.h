#pragma once
// The number texts of the window.

#include <QString>
#include <cstdint>

namespace explorer {

// 1234567 as "1,234,567".
QString FormatThousands(int64_t number);
// A rate in general decimal form with up to 15 significant digits ("1234.5", "200000").
QString generalDecimal(double value);
// A transfer rate as the status bar shows it, to a tenth: "2178.4 kbps" (or "2178.4kbps").
QString rateText(double kbps, bool blankBeforeUnit = true);

}  // namespace explorer
