#include "cvn/tallyo/decimal_context.h"

#include "cvn/tallyo/calculation_error.h"

#include <algorithm>

namespace cvn::tallyo {
namespace {

// value = value / 10^drop rounded to an integer by the rule (drop >= 1).
void round_off(mpz_ptr value, int64_t drop, Rounding rounding)
{
    if (drop > decimal_digits(value)) {
        // What is dropped is below a tenth of the unit, so below its half.
        mpz_set_ui(value, 0);
        return;
    }
    BigInt storage;
    const mpz_srcptr unit = power_of_ten(static_cast<uint64_t>(drop), storage);
    BigInt remainder;
    mpz_tdiv_qr(value, remainder.get(), value, unit);
    mpz_mul_2exp(remainder.get(), remainder.get(), 1);
    const int against_half = mpz_cmp(remainder.get(), unit);
    const bool tie_goes_up = rounding == Rounding::HalfUp || mpz_odd_p(value);
    if (against_half > 0 || (against_half == 0 && tie_goes_up))
        mpz_add_ui(value, value, 1);
}

[[noreturn]] void overflow()
{
    fail(MSG_OUT_OF_RANGE);
}

// -1, 0 or 1 as a's exponent is below, equal to or above b's.
int exponent_order(const Decimal& a, const Decimal& b)
{
    if (!a.is_wide() && !b.is_wide())
        return (a.exponent() > b.exponent()) - (a.exponent() < b.exponent());
    const int order = mpz_cmp(a.exact_exponent().get(), b.exact_exponent().get());
    return (order > 0) - (order < 0);
}

// high's exponent less low's (not below it), at most LITERAL_EXPONENT_LIMIT:
// past any digit count, a larger gap changes nothing.
int64_t exponent_gap(const Decimal& high, const Decimal& low)
{
    if (!high.is_wide() && !low.is_wide())
        return std::min(high.exponent() - low.exponent(), LITERAL_EXPONENT_LIMIT);
    BigInt gap = high.exact_exponent();
    mpz_sub(gap.get(), gap.get(), low.exact_exponent().get());
    return mpz_cmp_si(gap.get(), LITERAL_EXPONENT_LIMIT) > 0 ? LITERAL_EXPONENT_LIMIT : mpz_get_si(gap.get());
}

}  // namespace

Decimal DecimalContext::finish(bool negative, BigInt coefficient, int64_t exponent) const
{
    if (coefficient.is_zero())
        return Decimal(negative, std::move(coefficient), std::clamp(exponent, etiny(), EMAX));
    const int64_t digits = decimal_digits(coefficient.get());
    int64_t lowest = exponent + digits - precision_;
    if (lowest > etop())
        overflow();
    lowest = std::max(lowest, etiny());
    if (exponent < lowest) {
        round_off(coefficient.get(), lowest - exponent, rounding_);
        if (decimal_digits(coefficient.get()) > precision_) {
            // Rounded up to 10^precision: one digit fewer, one exponent more.
            mpz_tdiv_q_ui(coefficient.get(), coefficient.get(), 10);
            ++lowest;
            if (lowest > etop())
                overflow();
        }
        exponent = lowest;
    }
    return Decimal(negative, std::move(coefficient), exponent);
}

Decimal DecimalContext::finish_at(bool negative, BigInt coefficient, const Decimal& a, int sign, const Decimal& b,
                                  int64_t offset) const
{
    if (!a.is_wide() && !b.is_wide())
        return finish(negative, std::move(coefficient), a.exponent() + sign * b.exponent() + offset);
    BigInt exponent = a.exact_exponent();
    if (sign > 0)
        mpz_add(exponent.get(), exponent.get(), b.exact_exponent().get());
    else if (sign < 0)
        mpz_sub(exponent.get(), exponent.get(), b.exact_exponent().get());
    BigInt shift;
    mpz_set_si(shift.get(), offset);
    mpz_add(exponent.get(), exponent.get(), shift.get());
    const Decimal exact(negative, BigInt(), exponent);
    if (!exact.is_wide())
        return finish(negative, std::move(coefficient), exact.exponent());
    // So far from the range that no count of digits brings it back: an
    // overflow above, and below, less than the smallest subnormal.
    if (!coefficient.is_zero() && mpz_sgn(exponent.get()) > 0)
        overflow();
    return finish(negative, BigInt(), mpz_sgn(exponent.get()) > 0 ? EMAX : etiny());
}

Decimal DecimalContext::add(const Decimal& a, const Decimal& b) const
{
    const bool b_higher = exponent_order(a, b) < 0;
    const Decimal& high = b_higher ? b : a;
    const Decimal& low = b_higher ? a : b;
    const int64_t gap = exponent_gap(high, low);
    if (a.is_zero() && b.is_zero())
        return finish_at(a.is_negative() && b.is_negative(), BigInt(), low, 0, low, 0);
    if (a.is_zero() || b.is_zero()) {
        // The other value, given as many of the zero's places as precision allows.
        const Decimal& value = a.is_zero() ? b : a;
        const int64_t below = &value == &high ? gap : 0;
        const int64_t target = -std::min<int64_t>(below, precision_ + 1);
        BigInt coefficient;
        scale_up(coefficient.get(), value.coefficient().get(), static_cast<uint64_t>(-target));
        return finish_at(value.is_negative(), std::move(coefficient), value, 0, value, target);
    }

    // Exponents from here on are relative to the higher one. An addend wholly
    // below the rounding digit of the other only decides the rounding: a
    // single sticky unit just below stands for it, so a gap of a million
    // places never aligns a million digits.
    const int64_t sticky_offset = std::min<int64_t>(-1, high.digits() - precision_ - 2);
    BigInt low_coefficient;
    int64_t offset = -gap;
    if (low.digits() - 1 - gap < sticky_offset) {
        mpz_set_ui(low_coefficient.get(), 1);
        offset = sticky_offset;
    } else {
        low_coefficient = low.coefficient();
    }
    BigInt high_coefficient;
    scale_up(high_coefficient.get(), high.coefficient().get(), static_cast<uint64_t>(-offset));

    if (high.is_negative() == low.is_negative()) {
        mpz_add(high_coefficient.get(), high_coefficient.get(), low_coefficient.get());
        return finish_at(high.is_negative(), std::move(high_coefficient), high, 0, high, offset);
    }
    const int order = mpz_cmp(high_coefficient.get(), low_coefficient.get());
    if (order == 0)
        return finish_at(false, BigInt(), high, 0, high, offset);
    BigInt difference;
    if (order > 0)
        mpz_sub(difference.get(), high_coefficient.get(), low_coefficient.get());
    else
        mpz_sub(difference.get(), low_coefficient.get(), high_coefficient.get());
    return finish_at(order > 0 ? high.is_negative() : low.is_negative(), std::move(difference), high, 0, high, offset);
}

Decimal DecimalContext::subtract(const Decimal& a, const Decimal& b) const
{
    return add(a, b.negated());
}

Decimal DecimalContext::multiply(const Decimal& a, const Decimal& b) const
{
    BigInt product;
    mpz_mul(product.get(), a.coefficient().get(), b.coefficient().get());
    return finish_at(a.is_negative() != b.is_negative(), std::move(product), a, 1, b, 0);
}

Decimal DecimalContext::divide(const Decimal& a, const Decimal& b) const
{
    if (b.is_zero())
        fail(MSG_DIVISION_BY_ZERO);
    const bool negative = a.is_negative() != b.is_negative();
    // Exponents are relative to the ideal one, a's less b's.
    if (a.is_zero())
        return finish_at(negative, BigInt(), a, -1, b, 0);

    // A quotient of precision + 1 or + 2 digits; a non-zero remainder is folded
    // into its last digit, which is then never 0 or 5, so that rounding sees
    // the exact quotient's side of every tie.
    const int64_t shift = b.digits() - a.digits() + precision_ + 1;
    int64_t exponent = -shift;
    BigInt quotient;
    BigInt remainder;
    if (shift >= 0) {
        scale_up(quotient.get(), a.coefficient().get(), static_cast<uint64_t>(shift));
        mpz_tdiv_qr(quotient.get(), remainder.get(), quotient.get(), b.coefficient().get());
    } else {
        BigInt divisor;
        scale_up(divisor.get(), b.coefficient().get(), static_cast<uint64_t>(-shift));
        mpz_tdiv_qr(quotient.get(), remainder.get(), a.coefficient().get(), divisor.get());
    }
    if (!remainder.is_zero()) {
        if (mpz_divisible_ui_p(quotient.get(), 5))
            mpz_add_ui(quotient.get(), quotient.get(), 1);
    } else {
        // An exact quotient keeps no more trailing zeros than its ideal exponent needs.
        while (exponent < 0 && mpz_divisible_ui_p(quotient.get(), 10)) {
            mpz_divexact_ui(quotient.get(), quotient.get(), 10);
            ++exponent;
        }
    }
    return finish_at(negative, std::move(quotient), a, -1, b, exponent);
}

Decimal DecimalContext::quantize(const Decimal& value, int64_t exponent) const
{
    if (value.is_zero())
        return Decimal(value.is_negative(), BigInt(), exponent);
    const int64_t adjusted = value.adjusted();
    if (adjusted > EMAX || adjusted - exponent + 1 > precision_)
        fail(MSG_OUT_OF_RANGE);
    BigInt coefficient;
    if (value.exponent() >= exponent) {
        scale_up(coefficient.get(), value.coefficient().get(), static_cast<uint64_t>(value.exponent() - exponent));
    } else {
        coefficient = value.coefficient();
        round_off(coefficient.get(), exponent - value.exponent(), rounding_);
    }
    if (decimal_digits(coefficient.get()) > precision_)
        fail(MSG_OUT_OF_RANGE);
    return Decimal(value.is_negative(), std::move(coefficient), exponent);
}

}  // namespace cvn::tallyo
