// Reading values as exact decimals and writing them for the screen.
#pragma once

#include "cvn/tallyo/decimal.h"

#include <QString>

#include <concepts>
#include <variant>

namespace cvn::tallyo {

// What the operations accept as a number: text, a decimal, a whole number or a
// double. It refers to its argument, so it lives only as long as the call.
class NumberInput {
public:
    NumberInput(const QString& text) : value_(&text) {}
    NumberInput(const char* text) : value_(QString::fromUtf8(text)) {}
    NumberInput(const Decimal& value) : value_(&value) {}
    NumberInput(double value) : value_(value) {}
    template <std::integral Whole>
        requires(!std::same_as<Whole, bool>)
    NumberInput(Whole value) : value_(static_cast<long long>(value))
    {
    }

    // number(): the exact decimal.
    Decimal value() const;

private:
    std::variant<const QString*, QString, const Decimal*, double, long long> value_;
};

// The exact decimal of a value. Text loses surrounding white space and every
// underscore, and any Unicode decimal digit counts as its ASCII digit; a double
// enters through its shortest round-trip text. Throws CalculationError with
// MSG_INVALID_NUMBER or MSG_NOT_FINITE.
Decimal number(const NumberInput& value);

// The value rounded to `places` decimals (0..12), ties away from zero, as plain
// ASCII positional text without trailing fraction zeros; "-0" for a negative
// value that rounds to zero. Throws CalculationError when places is out of range
// or the rounded value needs more than 40 digits (MSG_OUT_OF_RANGE).
QString display(const NumberInput& value, int places = 8);

}  // namespace cvn::tallyo
