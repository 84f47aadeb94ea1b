// Evaluating a typed arithmetic expression in exact decimal.
#pragma once

#include "cvn/tallyo/decimal.h"

#include <QString>

namespace cvn::tallyo {

// The value of an expression of numbers, + - * / (also × ÷ −), signs, brackets
// and postfix %, each operation rounded to 40 digits, ties to even; the result
// is not rounded for display. Throws CalculationError with the message for the
// first failure met.
Decimal calculate(const QString& expression);

}  // namespace cvn::tallyo
