// Rounded decimal arithmetic after the General Decimal Arithmetic rules: each
// result is the exact result correctly rounded to the context's precision.
#pragma once

#include "cvn/tallyo/decimal.h"

#include <cstdint>

namespace cvn::tallyo {

enum class Rounding {
    HalfEven,  // ties to the even digit
    HalfUp,    // ties away from zero
};

// Shared by every context: a result of magnitude 10^(EMAX + 1) or more
// overflows; below 10^EMIN results lose digits (subnormal) down to zero.
inline constexpr int64_t EMAX = 999'999;
inline constexpr int64_t EMIN = -999'999;

class DecimalContext {
public:
    constexpr DecimalContext(int precision, Rounding rounding) : precision_(precision), rounding_(rounding) {}

    int precision() const { return precision_; }
    Rounding rounding() const { return rounding_; }

    // Each throws CalculationError(MSG_OUT_OF_RANGE) on overflow. A zero
    // result takes the sign of IEEE decimal arithmetic: -0 only when both
    // addends are negative, or for a product or quotient of unlike signs.
    Decimal add(const Decimal& a, const Decimal& b) const;
    Decimal subtract(const Decimal& a, const Decimal& b) const;
    Decimal multiply(const Decimal& a, const Decimal& b) const;
    // Throws CalculationError(MSG_DIVISION_BY_ZERO) for a zero divisor.
    Decimal divide(const Decimal& a, const Decimal& b) const;

    // The value rounded to a multiple of 10^exponent. Throws
    // CalculationError(MSG_OUT_OF_RANGE) when the result would need more than
    // `precision` digits.
    Decimal quantize(const Decimal& value, int64_t exponent) const;

private:
    // Smallest exponent of a subnormal result.
    int64_t etiny() const { return EMIN - (precision_ - 1); }
    // Largest exponent of a result with all `precision` digits.
    int64_t etop() const { return EMAX - (precision_ - 1); }
    // The exact value sign/coefficient/exponent rounded to this context.
    Decimal finish(bool negative, BigInt coefficient, int64_t exponent) const;
    // The same at the exponent of `a` + `sign` × that of `b` + `offset`, exact
    // when a literal's exponent lies beyond the int64 range of the others.
    Decimal finish_at(bool negative, BigInt coefficient, const Decimal& a, int sign, const Decimal& b,
                      int64_t offset) const;

    int precision_;
    Rounding rounding_;
};

// `calculate`: 40 digits, ties to even.
inline constexpr DecimalContext CALCULATION_CONTEXT{40, Rounding::HalfEven};
// Every other operation: 28 digits, ties to even.
inline constexpr DecimalContext GENERAL_CONTEXT{28, Rounding::HalfEven};

}  // namespace cvn::tallyo
