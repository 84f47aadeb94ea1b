/*
 * Rewrites decimal numbers purely as characters: trim, take the sign, split at the point, check
 * the digits, strip zeros. The test for a positive value relies on text in that form.
 */
#include "cvn/decimal_text.h"

#include <algorithm>

namespace cvn {

namespace {

bool all_ascii_digits(QStringView text)
{
    return std::all_of(text.begin(), text.end(),
                       [](QChar c) { return c >= QLatin1Char('0') && c <= QLatin1Char('9'); });
}

}  // namespace

std::optional<QString> canonical_decimal_text(const QString& text)
{
    QStringView rest = QStringView(text).trimmed();
    QString sign;
    if (rest.startsWith(QLatin1Char('+')) || rest.startsWith(QLatin1Char('-'))) {
        if (rest.front() == QLatin1Char('-'))
            sign = QStringLiteral("-");
        rest = rest.mid(1);
    }
    // Only the first point splits, so "1.2.3" gives "1" and "2.3", and the second point fails the
    // digit check.
    const qsizetype point = rest.indexOf(QLatin1Char('.'));
    QStringView whole = point < 0 ? rest : rest.left(point);
    const QStringView fraction = point < 0 ? QStringView() : rest.mid(point + 1);
    if (whole.isEmpty() && fraction.isEmpty())
        return std::nullopt;
    if (!all_ascii_digits(whole) || !all_ascii_digits(fraction))
        return std::nullopt;
    // The last digit stays, so "000" becomes "0" and not an empty text.
    while (whole.size() > 1 && whole.front() == QLatin1Char('0'))
        whole = whole.mid(1);
    QString canonical = sign + (whole.isEmpty() ? QStringLiteral("0") : whole.toString());
    if (!fraction.isEmpty())
        canonical += QLatin1Char('.') + fraction.toString();
    return canonical;
}

bool is_positive_decimal_text(const QString& canonical)
{
    if (canonical.startsWith(QLatin1Char('-')))
        return false;
    // Any digit but zero is enough: "0.05" passes through its 5, "0.00" does not.
    return std::any_of(canonical.begin(), canonical.end(),
                       [](QChar c) { return c >= QLatin1Char('1') && c <= QLatin1Char('9'); });
}

}  // namespace cvn
