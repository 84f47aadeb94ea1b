// Tallyo's exchange-rate set: the unit that is retrieved, cached in the
// preferences and converted with.
#pragma once

#include "cvn/preferences.h"
#include "cvn/tallyo/rates.h"

#include <QDateTime>

namespace cvn::tallyo {

// date "YYYY-MM-DD"; retrieved_at "YYYY-MM-DDTHH:MM:SS+00:00"; rates code →
// units per euro as decimal text, "EUR" → "1". The preferences store it as is.
using RateSet = StoredRateSet;

// The set of a parsed feed retrieved at `retrieved`: each rate in the standard
// decimal notation of the value read, so its digits and trailing zeros stay.
RateSet rate_set_of(const ParsedRates& parsed, const QDateTime& retrieved);

// `moment` in UTC to whole seconds: "2024-03-01T15:04:05+00:00".
QString retrieved_at_text(const QDateTime& moment);

// currency_convert with the set's rates.
Decimal convert_with_set(const NumberInput& amount, const QString& source, const QString& destination,
                         const RateSet& set);

}  // namespace cvn::tallyo
