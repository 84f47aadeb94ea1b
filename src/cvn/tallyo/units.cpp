/*
 * Converts quantities through a base unit and estimates transfer times. Unit names are looked up
 * in a table of whole-number factors, and the arithmetic runs in GENERAL_CONTEXT. Inputs are
 * checked one after another, so with several bad ones the first check decides the message.
 */
#include "cvn/tallyo/units.h"

#include "cvn/tallyo/calculation_error.h"
#include "cvn/tallyo/decimal_context.h"

#include <optional>

namespace cvn::tallyo {
namespace {

constexpr long long BYTES_PER_MEGABYTE = 1'000'000;
constexpr long long BITS_PER_BYTE = 8;

std::optional<long long> factor_of(UnitTable table, const QString& name)
{
    // Names match exactly, including case; an unknown one gives an empty optional, and the callers
    // choose the message.
    for (const Unit& unit : table) {
        if (unit.name == name)
            return unit.factor;
    }
    return std::nullopt;
}

}  // namespace

Decimal convert(const NumberInput& value, const QString& from, const QString& to, UnitTable table)
{
    const std::optional<long long> from_factor = factor_of(table, from);
    const std::optional<long long> to_factor = factor_of(table, to);
    if (!from_factor || !to_factor)
        fail(u"Select valid units.");
    // Multiplying before the single division avoids rounding a ratio of factors. 90 minutes in
    // hours is 90 × 60 = 5400, then 5400 ÷ 3600 = 1.5, whereas 60 ÷ 3600 has no finite decimal
    // form.
    const Decimal base = GENERAL_CONTEXT.multiply(number(value), Decimal::from_integer(*from_factor));
    return GENERAL_CONTEXT.divide(base, Decimal::from_integer(*to_factor));
}

Decimal transfer_seconds(const NumberInput& size, const QString& size_unit, const NumberInput& speed,
                         const QString& speed_unit)
{
    const std::optional<long long> unit_bytes = factor_of(SIZE_UNITS, size_unit);
    if (!unit_bytes)
        fail(u"Select a valid file-size unit.");
    const Decimal speed_value = number(speed);
    // Speed ends up in the divisor, so zero is refused along with negative values; a size of zero
    // is allowed.
    if (speed_value.signum() <= 0)
        fail(u"Speed must be greater than zero.");
    const Decimal size_value = number(size);
    if (size_value.signum() < 0)
        fail(u"File size cannot be negative.");

    const Decimal megabyte = Decimal::from_integer(BYTES_PER_MEGABYTE);
    Decimal bytes_per_second;
    // Mbps counts bits and MB/s counts bytes, hence the division by 8. At 100 Mbps this gives
    // 12,500,000 bytes per second, so 1 GB takes 80 seconds.
    if (speed_unit == u"Mbps")
        bytes_per_second = GENERAL_CONTEXT.divide(GENERAL_CONTEXT.multiply(speed_value, megabyte),
                                                  Decimal::from_integer(BITS_PER_BYTE));
    else if (speed_unit == u"MB/s")
        bytes_per_second = GENERAL_CONTEXT.multiply(speed_value, megabyte);
    else
        fail(u"Select Mbps or MB/s.");

    const Decimal bytes = GENERAL_CONTEXT.multiply(size_value, Decimal::from_integer(*unit_bytes));
    return GENERAL_CONTEXT.divide(bytes, bytes_per_second);
}

}  // namespace cvn::tallyo
