/*
 * Implements an exact decimal value as sign, integer coefficient and power of ten: reading it from
 * text, comparing and writing it. No step here rounds, and trailing zeros are kept, so "1.50"
 * stays 150 with exponent -2. The exponent is an int64 clamped to a limit; a literal beyond that
 * limit also carries its exact exponent as a big integer, and code that depends on the true size
 * must ask is_wide() or use the exact_ methods.
 */
#include "cvn/tallyo/decimal.h"

#include "cvn/tallyo/calculation_error.h"

#include <algorithm>

namespace cvn::tallyo {
namespace {

constexpr size_t SHORT_EXPONENT_DIGITS = 15;

bool is_digit(char c)
{
    return c >= '0' && c <= '9';
}

// Folds ASCII letters of the first argument only, so the second must already be lower case. The
// size test comes first because std::equal reads as many characters of the second as the first
// has.
bool equals_ignoring_case(std::string_view text, std::string_view lower_word)
{
    return text.size() == lower_word.size()
        && std::equal(text.begin(), text.end(), lower_word.begin(), [](char a, char b) {
               return (a >= 'A' && a <= 'Z' ? char(a - 'A' + 'a') : a) == b;
           });
}

// "Inf", "Infinity", "NaN" and "sNaN" (with optional diagnostic digits), any case.
bool names_non_finite(std::string_view text)
{
    if (equals_ignoring_case(text, "inf") || equals_ignoring_case(text, "infinity"))
        return true;
    // "sNaN12" loses its "s", matches "nan" and has only digits left, so it counts as a name. The
    // infinity names are tested earlier, so "sinf" does not.
    if (!text.empty() && (text.front() == 's' || text.front() == 'S'))
        text.remove_prefix(1);
    if (text.size() < 3 || !equals_ignoring_case(text.substr(0, 3), "nan"))
        return false;
    return std::all_of(text.begin() + 3, text.end(), is_digit);
}

int64_t saturated(int64_t value)
{
    return std::clamp(value, -LITERAL_EXPONENT_LIMIT, LITERAL_EXPONENT_LIMIT);
}

// The written exponent `digits` (negated when `negative`) less the count of
// fraction digits, exactly.
BigInt exact_literal_exponent(bool negative, std::string_view digits, size_t fraction_digits)
{
    BigInt exponent;
    mpz_set_str(exponent.get(), std::string(digits).c_str(), 10);
    if (negative)
        mpz_neg(exponent.get(), exponent.get());
    BigInt fraction;
    mpz_set_ui(fraction.get(), fraction_digits);
    mpz_sub(exponent.get(), exponent.get(), fraction.get());
    return exponent;
}

bool fits_literal_limit(mpz_srcptr exponent)
{
    return mpz_cmp_si(exponent, LITERAL_EXPONENT_LIMIT) <= 0 && mpz_cmp_si(exponent, -LITERAL_EXPONENT_LIMIT) >= 0;
}

// Accepts digits only, which the callers ensure. Leading zeros are removed first so that they do
// not push a short number onto the slower path.
void set_from_digits(mpz_ptr out, std::string_view digits)
{
    const auto first = digits.find_first_not_of('0');
    if (first == std::string_view::npos) {
        mpz_set_ui(out, 0);
        return;
    }
    digits.remove_prefix(first);
    // Eighteen digits stay below 10^18, which a 64-bit unsigned long holds. Longer runs are copied
    // into a string because mpz_set_str needs a terminating NUL that a view does not promise.
    if (digits.size() <= 18) {
        unsigned long value = 0;
        for (char c : digits)
            value = value * 10 + static_cast<unsigned long>(c - '0');
        mpz_set_ui(out, value);
        return;
    }
    mpz_set_str(out, std::string(digits).c_str(), 10);
}

}  // namespace

Decimal::Decimal(bool negative, BigInt coefficient, int64_t exponent)
    : negative_(negative), coefficient_(std::move(coefficient)), exponent_(saturated(exponent))
{
}

// An exponent exactly at the limit is still stored as an ordinary one. Beyond it, exponent_ keeps
// the sign and the limit, and wide_exponent_ being set is what makes the value wide.
Decimal::Decimal(bool negative, BigInt coefficient, const BigInt& exponent)
    : negative_(negative), coefficient_(std::move(coefficient))
{
    if (fits_literal_limit(exponent.get())) {
        exponent_ = mpz_get_si(exponent.get());
    } else {
        exponent_ = mpz_sgn(exponent.get()) > 0 ? LITERAL_EXPONENT_LIMIT : -LITERAL_EXPONENT_LIMIT;
        wide_exponent_ = exponent;
    }
}

BigInt Decimal::exact_exponent() const
{
    if (wide_exponent_)
        return *wide_exponent_;
    BigInt exponent;
    mpz_set_si(exponent.get(), exponent_);
    return exponent;
}

// The exact counterpart of adjusted(), for values whose stored exponent may be clamped.
BigInt Decimal::exact_adjusted() const
{
    BigInt adjusted = exact_exponent();
    BigInt extra;
    mpz_set_si(extra.get(), digits() - 1);
    mpz_add(adjusted.get(), adjusted.get(), extra.get());
    return adjusted;
}

Decimal Decimal::from_integer(long long value)
{
    BigInt coefficient;
    mpz_set_si(coefficient.get(), value);
    // The absolute value is taken in GMP because negating the lowest long long would overflow.
    mpz_abs(coefficient.get(), coefficient.get());
    return Decimal(value < 0, std::move(coefficient), 0);
}

// Moves one cursor through whole digits, fraction and exponent, then requires it to be at the end.
// "-12.50e3" gives whole "12" and fraction "50", so the coefficient is 1250 and the exponent 3 - 2
// = 1, which is -12500.
Decimal Decimal::parse(std::string_view text)
{
    bool negative = false;
    if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
        negative = text.front() == '-';
        text.remove_prefix(1);
    }
    // Tested after the sign is removed, so "-inf" is caught too, and before the digits are read,
    // since otherwise these names would be reported as invalid numbers.
    if (names_non_finite(text))
        fail(MSG_NOT_FINITE);

    size_t at = 0;
    auto take_digits = [&] {
        const size_t start = at;
        while (at < text.size() && is_digit(text[at]))
            ++at;
        return text.substr(start, at - start);
    };
    const std::string_view whole = take_digits();
    std::string_view fraction;
    if (at < text.size() && text[at] == '.') {
        ++at;
        fraction = take_digits();
    }
    // One side of the point may be empty, so "5." and ".5" are accepted but "." is not.
    if (whole.empty() && fraction.empty())
        fail(MSG_INVALID_NUMBER);

    bool exponent_negative = false;
    std::string_view exponent_digits;
    if (at < text.size() && (text[at] == 'e' || text[at] == 'E')) {
        ++at;
        if (at < text.size() && (text[at] == '+' || text[at] == '-')) {
            exponent_negative = text[at] == '-';
            ++at;
        }
        exponent_digits = take_digits();
        if (exponent_digits.empty())
            fail(MSG_INVALID_NUMBER);
    }
    // Anything left over, such as a space or a second point, refuses the whole text.
    if (at != text.size())
        fail(MSG_INVALID_NUMBER);

    BigInt coefficient;
    if (fraction.empty()) {
        set_from_digits(coefficient.get(), whole);
    } else {
        std::string digits;
        digits.reserve(whole.size() + fraction.size());
        digits.append(whole).append(fraction);
        set_from_digits(coefficient.get(), digits);
    }
    // Short exponents, the common case, need no big integer: the exponent less
    // the fraction's length stays far inside the limit.
    const size_t significant = exponent_digits.find_first_not_of('0');
    // Leading zeros do not count toward the length, so "e0007" is short. With no exponent, or one
    // of zeros only, the search gives npos; the min() below then yields an empty range and the
    // exponent stays 0.
    if (significant == std::string_view::npos || exponent_digits.size() - significant <= SHORT_EXPONENT_DIGITS) {
        int64_t exponent = 0;
        for (char c : exponent_digits.substr(std::min(significant, exponent_digits.size())))
            exponent = exponent * 10 + (c - '0');
        const int64_t written = (exponent_negative ? -exponent : exponent) - static_cast<int64_t>(fraction.size());
        return Decimal(negative, std::move(coefficient), written);
    }
    return Decimal(negative, std::move(coefficient),
                   exact_literal_exponent(exponent_negative, exponent_digits, fraction.size()));
}

Decimal Decimal::negated() const
{
    Decimal result = *this;
    result.negative_ = !negative_;
    return result;
}

Decimal Decimal::magnitude() const
{
    Decimal result = *this;
    result.negative_ = false;
    return result;
}

// Settles the order by sign, then by the position of the leading digit, and compares coefficients
// only when both agree. This avoids scaling by the full exponent difference, which could be
// enormous.
int Decimal::compare(const Decimal& other) const
{
    const int own_sign = signum();
    const int other_sign = other.signum();
    if (own_sign != other_sign)
        return own_sign < other_sign ? -1 : 1;
    // Zeros must leave here: the adjusted exponent of a zero such as 0E+5 says nothing about its
    // size.
    if (own_sign == 0)
        return 0;
    int magnitude_order;
    if (is_wide() || other.is_wide()) {
        // Two wide values can share the same clamped exponent, so their exact ones decide.
        magnitude_order = mpz_cmp(exact_adjusted().get(), other.exact_adjusted().get());
    } else {
        const int64_t own_adjusted = adjusted();
        const int64_t other_adjusted = other.adjusted();
        magnitude_order = own_adjusted == other_adjusted ? 0 : (own_adjusted < other_adjusted ? -1 : 1);
    }
    if (magnitude_order == 0) {
        // Equal leading exponents: the exponents differ by the digit counts.
        BigInt scaled;
        // The coefficient with fewer digits is scaled up to the length of the other. For 1.5 and
        // 1.50 the shift is 1, so 15 becomes 150 and the values are equal.
        const int64_t shift = other.digits() - digits();
        if (shift >= 0) {
            scale_up(scaled.get(), coefficient_.get(), static_cast<uint64_t>(shift));
            magnitude_order = mpz_cmp(scaled.get(), other.coefficient_.get());
        } else {
            scale_up(scaled.get(), other.coefficient_.get(), static_cast<uint64_t>(-shift));
            // The operands are swapped in this branch, so the result is negated.
            magnitude_order = -mpz_cmp(scaled.get(), coefficient_.get());
        }
    }
    // mpz_cmp promises only a sign, so the result is reduced to -1, 0 or 1. For two negative
    // values the larger magnitude is the smaller number, hence the reversal.
    magnitude_order = (magnitude_order > 0) - (magnitude_order < 0);
    return own_sign > 0 ? magnitude_order : -magnitude_order;
}

// The sign comes from the flag alone, so a negative zero is written "-0".
std::string Decimal::to_standard_text() const
{
    const std::string digits = coefficient_.to_text();
    const auto length = static_cast<int64_t>(digits.size());
    const int64_t leading = exponent_ + length - 1;
    std::string text = negative_ ? "-" : "";
    // The bound on the leading digit keeps the padding to at most five zeros. Coefficient 1 with
    // exponent -6 gives "0.000001", while exponent -7 gives "1E-7". A positive exponent is written
    // scientifically so that no zeros are invented.
    if (!is_wide() && exponent_ <= 0 && leading >= -6) {
        if (exponent_ == 0) {
            text += digits;
        } else if (-exponent_ < length) {
            // Digits before the point: 150 with exponent -2 has 3 - 2 = 1, giving "1.50".
            const auto point = static_cast<size_t>(length + exponent_);
            text.append(digits, 0, point).append(".").append(digits, point);
        } else {
            // All digits lie behind the point: 5 with exponent -3 needs 3 - 1 = 2 zeros, giving
            // "0.005".
            text.append("0.").append(static_cast<size_t>(-exponent_ - length), '0').append(digits);
        }
        return text;
    }
    text += digits.front();
    if (length > 1)
        text.append(".").append(digits, 1);
    // Taken from the exact exponent, not from `leading`, so that a wide value shows its true
    // exponent instead of the clamped one.
    BigInt exact_leading = exact_adjusted();
    text.append(mpz_sgn(exact_leading.get()) < 0 ? "E-" : "E+");
    mpz_abs(exact_leading.get(), exact_leading.get());
    return text.append(exact_leading.to_text());
}

}  // namespace cvn::tallyo
