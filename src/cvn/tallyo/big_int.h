// An owned GMP integer and the base-ten helpers the decimal type builds on.
#pragma once

#include <gmp.h>

#include <cstdint>
#include <string>

namespace cvn::tallyo {

class BigInt {
public:
    BigInt() noexcept { mpz_init(value_); }
    explicit BigInt(unsigned long value) { mpz_init_set_ui(value_, value); }
    BigInt(const BigInt& other) { mpz_init_set(value_, other.value_); }
    // mpz_init does not allocate, so a move costs two words.
    BigInt(BigInt&& other) noexcept
    {
        mpz_init(value_);
        mpz_swap(value_, other.value_);
    }
    BigInt& operator=(const BigInt& other)
    {
        mpz_set(value_, other.value_);
        return *this;
    }
    BigInt& operator=(BigInt&& other) noexcept
    {
        mpz_swap(value_, other.value_);
        return *this;
    }
    ~BigInt() { mpz_clear(value_); }

    mpz_ptr get() noexcept { return value_; }
    mpz_srcptr get() const noexcept { return value_; }
    bool is_zero() const noexcept { return mpz_sgn(value_) == 0; }

    // Base-ten digits with a leading "-" for negative values.
    std::string to_text() const;

private:
    mpz_t value_;
};

// Count of base-ten digits of a non-negative integer; 1 for zero.
int64_t decimal_digits(mpz_srcptr value);

// 10^exponent: an entry of a table built once for small powers, otherwise
// computed into `storage`. The result lives as long as `storage`.
mpz_srcptr power_of_ten(uint64_t exponent, BigInt& storage);

// out = value * 10^exponent (out may be value).
void scale_up(mpz_ptr out, mpz_srcptr value, uint64_t exponent);

}  // namespace cvn::tallyo
