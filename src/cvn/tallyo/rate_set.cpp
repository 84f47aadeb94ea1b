/*
 * Packs parsed rates into the text form that is stored, and converts amounts with a set in that
 * form.
 */
#include "cvn/tallyo/rate_set.h"

#include <QTimeZone>

namespace cvn::tallyo {

RateSet rate_set_of(const ParsedRates& parsed, const QDateTime& retrieved)
{
    RateSet set{parsed.date, retrieved_at_text(retrieved), {}};
    for (const auto& [code, rate] : parsed.rates)
        set.rates.insert(code, QString::fromStdString(rate.to_standard_text()));
    return set;
}

QString retrieved_at_text(const QDateTime& moment)
{
    // The format prints no offset, so the fixed "+00:00" is true only because the moment is moved
    // to UTC first.
    return moment.toTimeZone(QTimeZone::utc()).toString(u"yyyy-MM-ddTHH:mm:ss") + QStringLiteral("+00:00");
}

Decimal convert_with_set(const NumberInput& amount, const QString& source, const QString& destination,
                         const RateSet& set)
{
    return currency_convert(amount, source, destination, set.rates.toStdMap());
}

}  // namespace cvn::tallyo
