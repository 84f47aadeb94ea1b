// The euro reference rates feed and conversions with its rates.
#pragma once

#include "cvn/tallyo/number.h"

#include <QByteArray>
#include <QString>

#include <map>

namespace cvn::tallyo {

// Bodies above this size are refused unread.
inline constexpr qsizetype MAX_RATE_RESPONSE_BYTES = 200'000;

struct ParsedRates {
    QString date;                        // YYYY-MM-DD
    std::map<QString, Decimal> rates;    // units of each currency per euro; "EUR" is 1
};

// The single dated rate set of the feed's XML. Throws CalculationError for a
// body that is too large, not XML, without exactly one dated set, with an
// invalid date, currency or rate, or without the currencies the panel needs.
ParsedRates parse_ecb_rates(const QByteArray& body);

// amount ÷ rate(source) × rate(destination), each step to 28 digits; the rates
// are decimal texts keyed by currency code.
Decimal currency_convert(const NumberInput& amount, const QString& source, const QString& destination,
                         const std::map<QString, QString>& rates);

}  // namespace cvn::tallyo
