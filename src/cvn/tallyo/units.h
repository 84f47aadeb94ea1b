// Unit conversion and transfer-time estimates.
#pragma once

#include "cvn/tallyo/number.h"

#include <QString>
#include <QStringView>

#include <array>
#include <span>

namespace cvn::tallyo {

struct Unit {
    QStringView name;
    long long factor;  // in the table's base unit
};
using UnitTable = std::span<const Unit>;

// In the order of the panel's unit choices.
inline constexpr std::array<Unit, 4> TIME_UNITS = {{
    {u"seconds", 1},
    {u"minutes", 60},
    {u"hours", 3600},
    {u"days", 86400},
}};
inline constexpr std::array<Unit, 7> SIZE_UNITS = {{
    {u"B", 1},
    {u"KB", 1000},
    {u"MB", 1000 * 1000},
    {u"GB", 1000 * 1000 * 1000},
    {u"KiB", 1024},
    {u"MiB", 1024 * 1024},
    {u"GiB", 1024 * 1024 * 1024},
}};

// value × factor(from) ÷ factor(to), each step to 28 digits.
// Throws CalculationError ("Select valid units." for a unit not in the table).
Decimal convert(const NumberInput& value, const QString& from, const QString& to, UnitTable table);

// Seconds to move `size` (a SIZE_UNITS unit) at `speed` in "Mbps" or "MB/s".
Decimal transfer_seconds(const NumberInput& size, const QString& size_unit, const NumberInput& speed,
                         const QString& speed_unit);

}  // namespace cvn::tallyo
