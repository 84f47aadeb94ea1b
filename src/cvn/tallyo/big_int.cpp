/*
 * Writes GMP integers as base-ten text, counts their digits and multiplies them by powers of ten.
 * Counting and scaling share one source of powers, which serves exponents below 512 from a common
 * table and computes larger ones into the caller's BigInt.
 */
#include "cvn/tallyo/big_int.h"

#include <array>

namespace cvn::tallyo {
namespace {

// Covers the coefficients of every expression of 200 characters and their products.
constexpr uint64_t TABLED_POWERS = 512;

// The index is the exponent: entry 0 is 1 and each later entry is ten times the one before it.
struct PowersOfTen {
    std::array<BigInt, TABLED_POWERS> values;
    PowersOfTen()
    {
        mpz_set_ui(values[0].get(), 1);
        for (uint64_t i = 1; i < TABLED_POWERS; ++i)
            mpz_mul_ui(values[i].get(), values[i - 1].get(), 10);
    }
};

const PowersOfTen& powers_of_ten()
{
    static const PowersOfTen table;
    return table;
}

int digits_of_word(unsigned long value)
{
    int digits = 1;
    while (value >= 10) {
        value /= 10;
        ++digits;
    }
    return digits;
}

}  // namespace

std::string BigInt::to_text() const
{
    // The two extra bytes hold a minus sign and the terminating NUL. The size may be one digit too
    // large, so the text is cut at the NUL afterwards.
    std::string text(mpz_sizeinbase(value_, 10) + 2, '\0');
    mpz_get_str(text.data(), 10, value_);
    text.resize(std::char_traits<char>::length(text.c_str()));
    return text;
}

int64_t decimal_digits(mpz_srcptr value)
{
    if (mpz_fits_ulong_p(value))
        return digits_of_word(mpz_get_ui(value));
    // mpz_sizeinbase is exact or one too large.
    const auto estimate = static_cast<int64_t>(mpz_sizeinbase(value, 10));
    BigInt storage;
    // A 20-digit value estimated at 21 is below 10^20, so 20 is returned.
    return mpz_cmpabs(value, power_of_ten(static_cast<uint64_t>(estimate - 1), storage)) < 0 ? estimate - 1 : estimate;
}

mpz_srcptr power_of_ten(uint64_t exponent, BigInt& storage)
{
    if (exponent < TABLED_POWERS)
        return powers_of_ten().values[exponent].get();
    mpz_ui_pow_ui(storage.get(), 10, exponent);
    return storage.get();
}

void scale_up(mpz_ptr out, mpz_srcptr value, uint64_t exponent)
{
    if (exponent == 0) {
        mpz_set(out, value);
        return;
    }
    BigInt storage;
    mpz_mul(out, value, power_of_ten(exponent, storage));
}

}  // namespace cvn::tallyo
