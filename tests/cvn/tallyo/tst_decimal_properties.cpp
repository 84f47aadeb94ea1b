// Every + − × ÷ of the decimal type is the exact rational result correctly
// rounded: checked against GMP's mpq on seeded random operands.
#include "support/fixtures/test_main.h"

#include "cvn/tallyo/decimal_context.h"

#include <random>

using namespace cvn::tallyo;

namespace {

// Operand pairs per data row. Four operations on each pair give up to 12000 checks, and the
// control at the end compares its count with this same number.
constexpr int PAIRS = 3000;

// An owned mpq_t.
class Rational {
public:
    Rational() { mpq_init(value_); }
    // An mpq_t holds pointers to its digits, so a member-wise copy would leave two destructors
    // clearing the same memory.
    Rational(const Rational&) = delete;
    Rational& operator=(const Rational&) = delete;
    ~Rational() { mpq_clear(value_); }
    mpq_ptr get() { return value_; }
    mpq_srcptr get() const { return value_; }

private:
    mpq_t value_;
};

// coefficient × 10^exponent (coefficient may be negative).
void set_scaled(mpq_ptr out, mpz_srcptr coefficient, int64_t exponent)
{
    mpz_t power;
    mpz_init(power);
    // GMP takes an unsigned exponent, so the power is built from the magnitude and the sign
    // decides below between multiplying and dividing. Coefficient 25 with exponent -1 becomes
    // 25/10, stored reduced as 5/2.
    mpz_ui_pow_ui(power, 10, static_cast<unsigned long>(exponent < 0 ? -exponent : exponent));
    mpq_set_z(out, coefficient);
    Rational scale;
    mpq_set_z(scale.get(), power);
    if (exponent >= 0)
        mpq_mul(out, out, scale.get());
    else
        mpq_div(out, out, scale.get());
    mpz_clear(power);
}

void set_from_decimal(mpq_ptr out, const Decimal& value)
{
    // The sign is kept apart from the coefficient, so it is applied to a copy. Negating zero gives
    // plain zero, so -0 and 0 become the same rational.
    BigInt signed_coefficient = value.coefficient();
    if (value.is_negative())
        mpz_neg(signed_coefficient.get(), signed_coefficient.get());
    set_scaled(out, signed_coefficient.get(), value.exponent());
}

// floor(log10(|q|)) for q != 0.
int64_t leading_exponent(mpq_srcptr q)
{
    auto at_least_power = [&](int64_t k) {
        Rational power;
        BigInt one(1);
        set_scaled(power.get(), one.get(), k);
        Rational magnitude;
        mpq_abs(magnitude.get(), q);
        return mpq_cmp(magnitude.get(), power.get()) >= 0;
    };
    // A first guess from the digit counts, which mpz_sizeinbase may give one too high; the two
    // loops then correct it by exact comparison. For 1/3 the guess is 1 - 1 = 0, and since 1/3 < 1
    // it drops to -1.
    int64_t k = static_cast<int64_t>(mpz_sizeinbase(mpq_numref(q), 10))
        - static_cast<int64_t>(mpz_sizeinbase(mpq_denref(q), 10));
    // With q = 0 this would never end, as zero is below all powers of ten; the caller handles zero
    // before coming here.
    while (!at_least_power(k))
        --k;
    while (at_least_power(k + 1))
        ++k;
    return k;
}

// q rounded to `precision` significant digits, ties to even, as a rational.
void set_correctly_rounded(mpq_ptr out, mpq_srcptr q, int precision)
{
    if (mpq_sgn(q) == 0) {
        mpq_set_ui(out, 0, 1);
        return;
    }
    // The power of ten of the last digit kept. For 2/3 at 40 digits the leading exponent is -1, so
    // the unit is 10^-40.
    const int64_t unit_exponent = leading_exponent(q) - (precision - 1);
    Rational scaled;
    BigInt one(1);
    set_scaled(scaled.get(), one.get(), -unit_exponent);
    // |q| divided by the unit lies in [10^(precision-1), 10^precision), so its whole part has
    // exactly `precision` digits. The sign is put back at the end, so the tie rule sees magnitudes
    // only.
    mpq_mul(scaled.get(), scaled.get(), q);
    mpq_abs(scaled.get(), scaled.get());
    BigInt quotient;
    BigInt remainder;
    mpz_tdiv_qr(quotient.get(), remainder.get(), mpq_numref(scaled.get()), mpq_denref(scaled.get()));
    // Comparing twice the remainder with the denominator tells below, at or above one half without
    // leaving integers.
    mpz_mul_2exp(remainder.get(), remainder.get(), 1);
    const int against_half = mpz_cmp(remainder.get(), mpq_denref(scaled.get()));
    // A tie goes up only from an odd quotient: 2.5 stays 2 and 3.5 becomes 4. A carry from 99...9
    // to 100...0 needs no care, because the result is used as a value and not as digits.
    if (against_half > 0 || (against_half == 0 && mpz_odd_p(quotient.get())))
        mpz_add_ui(quotient.get(), quotient.get(), 1);
    if (mpq_sgn(q) < 0)
        mpz_neg(quotient.get(), quotient.get());
    set_scaled(out, quotient.get(), unit_exponent);
}

class OperandSource {
public:
    explicit OperandSource(uint64_t seed) : random_(seed) {}

    Decimal next()
    {
        // Up to 50 digits, so operands can be longer than either tested precision.
        const int digits = pick(1, 50);
        std::string text;
        for (int i = 0; i < digits; ++i)
            text.push_back(static_cast<char>('0' + pick(0, 9)));
        // Mostly moderate exponents; some far apart, which exercises the
        // sticky digit of additions; a few zeros.
        const int64_t exponent = pick(0, 9) == 0 ? pick(-2000, 2000) : pick(-45, 45);
        BigInt coefficient;
        if (pick(0, 30) != 0)
            mpz_set_str(coefficient.get(), text.c_str(), 10);
        return Decimal(pick(0, 1) == 1, std::move(coefficient), exponent);
    }

private:
    // The standard fixes the output of mt19937_64 but not of the distribution, so a seed repeats
    // its operands with one standard library and may give others with another.
    int64_t pick(int64_t low, int64_t high) { return std::uniform_int_distribution<int64_t>(low, high)(random_); }

    std::mt19937_64 random_;
};

enum class Operation { Add, Subtract, Multiply, Divide };

const char* name_of(Operation operation)
{
    switch (operation) {
    case Operation::Add: return " + ";
    case Operation::Subtract: return " - ";
    case Operation::Multiply: return " * ";
    case Operation::Divide: break;
    }
    return " / ";
}

}  // namespace

class TestDecimalProperties : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void results_are_correctly_rounded_data()
    {
        QTest::addColumn<int>("precision");
        QTest::addColumn<quint64>("seed");
        QTest::newRow("40 digits") << 40 << quint64(20240401);
        QTest::newRow("28 digits") << 28 << quint64(20240402);
    }

    void results_are_correctly_rounded()
    {
        QFETCH(int, precision);
        QFETCH(quint64, seed);
        // The rounding mode has to match the ties-to-even rule of set_correctly_rounded.
        const DecimalContext context(precision, Rounding::HalfEven);
        OperandSource source(seed);
        Rational a_exact, b_exact, exact, expected, actual;
        int inexact_results = 0;
        for (int pair = 0; pair < PAIRS; ++pair) {
            const Decimal a = source.next();
            const Decimal b = source.next();
            set_from_decimal(a_exact.get(), a);
            set_from_decimal(b_exact.get(), b);
            for (Operation operation : {Operation::Add, Operation::Subtract, Operation::Multiply, Operation::Divide}) {
                Decimal result;
                switch (operation) {
                case Operation::Add:
                    result = context.add(a, b);
                    mpq_add(exact.get(), a_exact.get(), b_exact.get());
                    break;
                case Operation::Subtract:
                    result = context.subtract(a, b);
                    mpq_sub(exact.get(), a_exact.get(), b_exact.get());
                    break;
                case Operation::Multiply:
                    result = context.multiply(a, b);
                    mpq_mul(exact.get(), a_exact.get(), b_exact.get());
                    break;
                case Operation::Divide:
                    // GMP cannot divide by zero either. The `continue` belongs to the loop over
                    // operations, so just this division is skipped.
                    if (b.is_zero())
                        continue;
                    result = context.divide(a, b);
                    mpq_div(exact.get(), a_exact.get(), b_exact.get());
                    break;
                }
                set_correctly_rounded(expected.get(), exact.get(), precision);
                set_from_decimal(actual.get(), result);
                const QByteArray description = QByteArray::fromStdString(
                    a.to_standard_text() + name_of(operation) + b.to_standard_text() + " gave " + result.to_standard_text());
                // Compares values, not forms: 1.0 and 1 would pass as equal. A failed QVERIFY2
                // returns from the function, so the first mismatch ends the data row.
                QVERIFY2(mpq_equal(expected.get(), actual.get()), description.constData());
                QVERIFY2(result.digits() <= precision, description.constData());
                if (!mpq_equal(exact.get(), actual.get())) {
                    // A rounded result uses every digit of the precision.
                    QVERIFY2(result.digits() == precision, description.constData());
                    ++inexact_results;
                }
            }
        }
        // Control: the operands really reach the rounding.
        QVERIFY2(inexact_results > PAIRS, qPrintable(QString::number(inexact_results)));
    }
};

CVN_TEST_MAIN(TestDecimalProperties)
#include "tst_decimal_properties.moc"
