// The answers and status texts of the Currency tab, apart from its widgets.
#pragma once

#include "cvn/tallyo/rate_set.h"

#include <QDate>
#include <QString>

#include <optional>

namespace cvn::tallyo {

// "<amount> <to> | 1 <from> = <unit rate> <to> | Rate date <date> (<freshness>)",
// the amount at 2 places and the unit rate at 8. Throws CalculationError.
QString rate_conversion_answer(const RateSet& set, const QString& amount, const QString& from, const QString& to,
                               const QString& freshness);

// "<amount> <to> | 1 <from> = <rate> <to> | User-entered rate (offline)", the
// amount at 2 places and the rate at 12. The codes are not looked up anywhere.
// Throws CalculationError.
QString manual_conversion_answer(const QString& amount, const QString& from, const QString& to,
                                 const QString& rate);

// The rate status line for the cached set (or none) on `today`, with the
// retrieval or save error when there is one.
QString rate_status_text(const std::optional<RateSet>& set, const QString& error, bool retrieved_now,
                         const QDate& today);

}  // namespace cvn::tallyo
