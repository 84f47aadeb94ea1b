/*
 * Looks up the English name of a currency code in a fixed table and builds the item text from it.
 * An unknown code is not an error: it gets a fallback text, which the item text then carries too.
 */
#include "cvn/tallyo/currency_names.h"

#include <algorithm>

namespace cvn::tallyo {

// The size is also written in the header's declaration, so adding or removing a currency means
// changing both. The views point at string literals, which live as long as the program.
const std::array<CurrencyName, 31> CURRENCY_NAMES = {{
    {u"EUR", u"Euro"},
    {u"USD", u"United States dollar"},
    {u"JPY", u"Japanese yen"},
    {u"BGN", u"Bulgarian lev"},
    {u"CZK", u"Czech koruna"},
    {u"DKK", u"Danish krone"},
    {u"GBP", u"British pound sterling"},
    {u"HUF", u"Hungarian forint"},
    {u"PLN", u"Polish zloty"},
    {u"RON", u"Romanian leu"},
    {u"SEK", u"Swedish krona"},
    {u"CHF", u"Swiss franc"},
    {u"ISK", u"Icelandic krona"},
    {u"NOK", u"Norwegian krone"},
    {u"TRY", u"Turkish lira"},
    {u"AUD", u"Australian dollar"},
    {u"BRL", u"Brazilian real"},
    {u"CAD", u"Canadian dollar"},
    {u"CNY", u"Chinese yuan"},
    {u"HKD", u"Hong Kong dollar"},
    {u"IDR", u"Indonesian rupiah"},
    {u"ILS", u"Israeli new shekel"},
    {u"INR", u"Indian rupee"},
    {u"KRW", u"South Korean won"},
    {u"MXN", u"Mexican peso"},
    {u"MYR", u"Malaysian ringgit"},
    {u"NZD", u"New Zealand dollar"},
    {u"PHP", u"Philippine peso"},
    {u"SGD", u"Singapore dollar"},
    {u"THB", u"Thai baht"},
    {u"ZAR", u"South African rand"},
}};

// A linear search with an exact, case-sensitive match, so "eur" is not found. The result is a
// string of its own, not a view into the table.
QString currency_name(QStringView code)
{
    const auto found = std::find_if(CURRENCY_NAMES.begin(), CURRENCY_NAMES.end(),
                                    [&](const CurrencyName& entry) { return entry.code == code; });
    return found == CURRENCY_NAMES.end() ? QStringLiteral("Currency name unavailable") : found->name.toString();
}

QString currency_item_text(QStringView code)
{
    return code.toString() + QStringLiteral(" — ") + currency_name(code);
}

}  // namespace cvn::tallyo
