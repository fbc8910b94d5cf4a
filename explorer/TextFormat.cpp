/*
 * Formats counts and rates for display independently of the system's locale.
 */
#include "TextFormat.h"

#include <cmath>

namespace explorer {
namespace {

// The general form: fixed notation unless the exponent is below -4 or from 15 up.
constexpr int kSignificantDigits = 15;

}  // namespace

QString FormatThousands(int64_t number) {
  const bool negative = number < 0;
  // Negated as unsigned because the lowest int64_t has no positive counterpart in its own type.
  const QString digits =
      QString::number(negative ? -static_cast<uint64_t>(number) : static_cast<uint64_t>(number));
  QString grouped;
  for (qsizetype i = 0; i < digits.size(); ++i) {
    // A comma goes where a multiple of three digits remains: in 1234567 before i = 1 (6 left) and
    // i = 4 (3 left).
    if (i > 0 && (digits.size() - i) % 3 == 0) grouped += u',';
    grouped += digits[i];
  }
  return negative ? u'-' + grouped : grouped;
}

QString generalDecimal(double value) { return QString::number(value, 'g', kSignificantDigits); }

QString rateText(double kbps, bool blankBeforeUnit) {
  // 2178.44 becomes 21784.4, then 21784, then 2178.4; a whole rate shows no ".0".
  return generalDecimal(std::round(kbps * 10) / 10) +
         (blankBeforeUnit ? QStringLiteral(" kbps") : QStringLiteral("kbps"));
}

}  // namespace explorer
