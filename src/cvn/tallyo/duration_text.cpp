#include "cvn/tallyo/duration_text.h"

#include "cvn/tallyo/calculation_error.h"
#include "cvn/tallyo/decimal_context.h"

namespace cvn::tallyo {
namespace {

constexpr unsigned long SECONDS_PER_DAY = 86400;
constexpr unsigned long SECONDS_PER_HOUR = 3600;
constexpr unsigned long SECONDS_PER_MINUTE = 60;

// The whole part of |value|; its size is bounded by the range check before.
BigInt whole_magnitude(const Decimal& value)
{
    BigInt whole;
    if (value.exponent() >= 0) {
        scale_up(whole.get(), value.coefficient().get(), static_cast<uint64_t>(value.exponent()));
    } else if (-value.exponent() < value.digits()) {
        BigInt storage;
        mpz_tdiv_q(whole.get(), value.coefficient().get(), power_of_ten(static_cast<uint64_t>(-value.exponent()), storage));
    }
    return whole;
}

}  // namespace

QString readable_duration(const NumberInput& seconds)
{
    const Decimal value = number(seconds);
    // A value typed with a huge exponent would need as many digits of days.
    if (!value.is_zero() && value.adjusted() > EMAX)
        fail(MSG_OUT_OF_RANGE);
    BigInt days = whole_magnitude(value);
    unsigned long rest = mpz_tdiv_q_ui(days.get(), days.get(), SECONDS_PER_DAY);
    const unsigned long hours = rest / SECONDS_PER_HOUR;
    rest %= SECONDS_PER_HOUR;
    const unsigned long minutes = rest / SECONDS_PER_MINUTE;
    rest %= SECONDS_PER_MINUTE;
    const QString sign = value.signum() < 0 ? QStringLiteral("\u2212") : QString();
    return QStringLiteral("%1%2d %3h %4m %5s")
        .arg(sign, QString::fromStdString(days.to_text()))
        .arg(hours)
        .arg(minutes)
        .arg(rest);
}

}  // namespace cvn::tallyo
