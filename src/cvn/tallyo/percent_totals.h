// Totals after a discount or a tax.
#pragma once

#include "cvn/tallyo/number.h"

#include <QString>

namespace cvn::tallyo {

// amount × (1 − percent ÷ 100) for kind "discount", amount × (1 + percent ÷ 100)
// for "tax", each step to 28 digits. The percent must lie in 0..10,000 (and
// 0..100 for a discount); otherwise, or for another kind, CalculationError.
Decimal total_with_percent(const NumberInput& amount, const NumberInput& percent, const QString& kind);

}  // namespace cvn::tallyo
