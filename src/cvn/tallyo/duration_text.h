// Durations written for people.
#pragma once

#include "cvn/tallyo/number.h"

#include <QString>

namespace cvn::tallyo {

// "<sign><days>d <hours>h <minutes>m <seconds>s" for a count of seconds,
// fractions dropped; the sign is "−" (U+2212) for negative values. Days are
// not bounded by a machine word. Throws CalculationError for a value that is no
// number, and MSG_OUT_OF_RANGE from 10^1000000 seconds on.
QString readable_duration(const NumberInput& seconds);

}  // namespace cvn::tallyo
