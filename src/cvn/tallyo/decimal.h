// A finite decimal floating-point value: sign, integer coefficient, exponent.
// Values read from text are exact; rounding happens only in DecimalContext.
#pragma once

#include "cvn/tallyo/big_int.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace cvn::tallyo {

// exponent() saturates here, so that the sum or difference of two exponents
// always fits an int64. A value read from text with an exponent beyond it keeps
// that exponent exactly as well (is_wide), and arithmetic on it is exact.
inline constexpr int64_t LITERAL_EXPONENT_LIMIT = 1'000'000'000'000'000'000;

class Decimal {
public:
    // +0.
    Decimal() = default;
    // The value (-1)^negative * coefficient * 10^exponent; the coefficient must
    // not be negative and the exponent saturates at LITERAL_EXPONENT_LIMIT.
    Decimal(bool negative, BigInt coefficient, int64_t exponent);

    // The same with an exponent of any size.
    Decimal(bool negative, BigInt coefficient, const BigInt& exponent);

    static Decimal from_integer(long long value);

    // The decimal notation "[+|-](digits[.digits]|.digits)[(e|E)[+|-]digits]",
    // ASCII only. Throws CalculationError: MSG_NOT_FINITE for the names of
    // infinity and not-a-number, MSG_INVALID_NUMBER for anything else.
    static Decimal parse(std::string_view text);

    bool is_negative() const { return negative_; }
    bool is_zero() const { return coefficient_.is_zero(); }
    const BigInt& coefficient() const { return coefficient_; }
    // The exponent, saturated at LITERAL_EXPONENT_LIMIT.
    int64_t exponent() const { return exponent_; }
    // Only a value read from text can be wide; every rounded result fits.
    bool is_wide() const { return wide_exponent_.has_value(); }
    BigInt exact_exponent() const;
    BigInt exact_adjusted() const;
    // Digits of the coefficient (1 for zero).
    int64_t digits() const { return decimal_digits(coefficient_.get()); }
    // Exponent of the leading digit: the value is below 10^(adjusted() + 1).
    int64_t adjusted() const { return exponent_ + digits() - 1; }

    // Exact negation; the sign of a zero flips too.
    Decimal negated() const;
    Decimal magnitude() const;

    // -1, 0 or 1 by numeric value; the two zeros are equal.
    int compare(const Decimal& other) const;
    int signum() const { return is_zero() ? 0 : (negative_ ? -1 : 1); }

    // The standard notation of decimal arithmetic: positional for exponents
    // from -6 leading digit up to 0, scientific otherwise ("1.50", "1E+3").
    std::string to_standard_text() const;

private:
    bool negative_ = false;
    BigInt coefficient_;
    int64_t exponent_ = 0;
    std::optional<BigInt> wide_exponent_;  // set only beyond LITERAL_EXPONENT_LIMIT
};

}  // namespace cvn::tallyo
