/*
 * Composes the Currency tab's answer lines and its rate status line as plain strings. Conversions
 * either go through a retrieved rate set or multiply by a rate the user typed; the status line
 * describes the cached set, its age and the last error. Bad input to the manual conversion leaves
 * as a CalculationError, while a retrieval error is only text added to the status.
 */
#include "cvn/tallyo/currency_texts.h"

#include "cvn/tallyo/calculation_error.h"
#include "cvn/tallyo/decimal_context.h"

#include <QDateTime>

namespace cvn::tallyo {
namespace {

// Shifts the stored ISO moment to the machine's time zone for display.
QString retrieved_local_time(const QString& retrieved_at)
{
    const QDateTime moment = QDateTime::fromString(retrieved_at, Qt::ISODate);
    // Only an edited preferences file holds a time that does not read; it is shown as it is.
    if (!moment.isValid())
        return retrieved_at;
    return moment.toLocalTime().toString(u"yyyy-MM-dd HH:mm:ss");
}

}  // namespace

QString rate_conversion_answer(const RateSet& set, const QString& amount, const QString& from, const QString& to,
                               const QString& freshness)
{
    const QString converted = display(convert_with_set(amount, from, to, set), 2);
    // The unit rate is the same conversion applied to an amount of 1, so both figures come from
    // one set. It gets more places because a small rate would lose its digits at two.
    const QString unit_rate = display(convert_with_set(1, from, to, set), 8);
    return QStringLiteral("%1 %2 | 1 %3 = %4 %2 | Rate date %5 (%6)")
        .arg(converted, to, from, unit_rate, set.date, freshness);
}

QString manual_conversion_answer(const QString& amount, const QString& from, const QString& to,
                                 const QString& rate)
{
    // The currencies and the rate are checked before the amount is read, so their messages come
    // first when several fields are wrong.
    if (from.isEmpty() || to.isEmpty())
        throw CalculationError(QStringLiteral("Choose the source and destination currencies."));
    const Decimal user_rate = number(rate);
    if (user_rate.signum() <= 0)
        throw CalculationError(QStringLiteral("Enter an exchange rate greater than zero."));
    // The comparison goes by value, so a rate of 1.00 is accepted as well as 1.
    if (from == to && user_rate.compare(Decimal::from_integer(1)) != 0)
        throw CalculationError(QStringLiteral("For the same currency, use a rate of 1."));
    const Decimal converted = CALCULATION_CONTEXT.multiply(number(amount), user_rate);
    // One arg() call fills all the markers in a single pass. With chained calls, a typed currency
    // code holding "%1" would itself be taken for a marker.
    return QStringLiteral("%1 %2 | 1 %3 = %4 %2 | User-entered rate (offline)")
        .arg(display(converted, 2), to, from, display(user_rate, 12));
}

// An error does not hide the rates: when a set is cached, it is still described and the error is
// appended at the end.
QString rate_status_text(const std::optional<RateSet>& set, const QString& error, bool retrieved_now,
                         const QDate& today)
{
    if (!set) {
        QString text = QStringLiteral("No saved rates. Retrieve daily reference rates to convert currencies.");
        if (!error.isEmpty())
            text += QStringLiteral(" Error: ") + error;
        return text;
    }
    const QString prefix = retrieved_now ? QStringLiteral("Latest retrieved ECB daily reference rates")
                                         : QStringLiteral("Saved ECB daily reference rates (offline/cached)");
    // Compared as text, so the set's date must be written yyyy-MM-dd to count as today's.
    const QString freshness = set->date == today.toString(u"yyyy-MM-dd")
        ? QStringLiteral("Rate is dated today.")
        : QStringLiteral("Rate is not dated today; ECB publishes on working days after its daily update.");
    QString text = QStringLiteral("%1 | Rate date: %2 | Retrieved (laptop time): %3 | %4")
                       .arg(prefix, set->date, retrieved_local_time(set->retrieved_at), freshness);
    if (!error.isEmpty())
        text += QStringLiteral(" | Retrieval/save error: ") + error;
    return text;
}

}  // namespace cvn::tallyo
