/*
 * Checks a percentage against the limits of its kind, then applies it to the amount as a single
 * factor in GENERAL_CONTEXT.
 */
#include "cvn/tallyo/percent_totals.h"

#include "cvn/tallyo/calculation_error.h"
#include "cvn/tallyo/decimal_context.h"

namespace cvn::tallyo {
namespace {

constexpr long long MAX_PERCENT = 10'000;
constexpr long long MAX_DISCOUNT_PERCENT = 100;

}  // namespace

Decimal total_with_percent(const NumberInput& amount, const NumberInput& percent, const QString& kind)
{
    const Decimal amount_value = number(amount);
    const Decimal percent_value = number(percent);
    // This range holds for both kinds and is tested before the kind, so a bad percentage is
    // reported even when the kind is unknown.
    if (percent_value.signum() < 0 || percent_value.compare(Decimal::from_integer(MAX_PERCENT)) > 0)
        fail(u"Percentage must be between 0 and 10,000.");
    const Decimal one = Decimal::from_integer(1);
    const auto fraction = [&] { return GENERAL_CONTEXT.divide(percent_value, Decimal::from_integer(100)); };
    if (kind == u"discount") {
        // More than 100 percent off would turn the factor negative. At 15 percent, 200 × (1 -
        // 0.15) gives 170.
        if (percent_value.compare(Decimal::from_integer(MAX_DISCOUNT_PERCENT)) > 0)
            fail(u"Discount cannot exceed 100%.");
        return GENERAL_CONTEXT.multiply(amount_value, GENERAL_CONTEXT.subtract(one, fraction()));
    }
    if (kind == u"tax")
        return GENERAL_CONTEXT.multiply(amount_value, GENERAL_CONTEXT.add(one, fraction()));
    fail(u"Unknown percentage operation.");
}

}  // namespace cvn::tallyo
