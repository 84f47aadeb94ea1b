// The one failure of the calculation core: its text is written for the user.
#pragma once

#include "cvn/errors.h"

namespace cvn::tallyo {

// A refused input or an impossible result of a calculation. Callers catch it
// together with other value errors and show what() after "Error: ".
class CalculationError : public ValueError {
    using ValueError::ValueError;
};

// Messages raised by more than one operation.
inline constexpr char16_t MSG_INVALID_NUMBER[] = u"Enter a valid decimal number.";
inline constexpr char16_t MSG_NOT_FINITE[] = u"Numbers must be finite.";
inline constexpr char16_t MSG_OUT_OF_RANGE[] = u"The result is outside the supported decimal range.";
inline constexpr char16_t MSG_DIVISION_BY_ZERO[] = u"Division by zero is undefined.";

[[noreturn]] inline void fail(const char16_t* message)
{
    throw CalculationError(QString::fromUtf16(message));
}

}  // namespace cvn::tallyo
