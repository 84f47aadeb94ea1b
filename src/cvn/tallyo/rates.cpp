/*
 * Turns the rate feed's XML into a checked table of rates per euro and converts amounts through
 * the euro. read_dated_set walks the XML once and collects raw attribute texts without judging
 * them. parse_ecb_rates then validates the set count, the date and each entry, and throws at the
 * first problem, so a partly valid feed yields no rates. currency_convert works separately, on
 * rates kept as text.
 */
#include "cvn/tallyo/rates.h"

#include "cvn/tallyo/calculation_error.h"
#include "cvn/tallyo/decimal_context.h"
#include "cvn/tallyo/iso_date.h"

#include <QXmlStreamReader>

#include <array>
#include <optional>
#include <vector>

namespace cvn::tallyo {
namespace {

constexpr char16_t MSG_INVALID_CURRENCY[] = u"Rate provider returned invalid currency data.";
constexpr std::array<QStringView, 5> REQUIRED_CURRENCIES = {u"SGD", u"MYR", u"USD", u"EUR", u"GBP"};

// An empty optional means the attribute was missing, which differs from one that is present but
// empty.
struct RateEntry {
    std::optional<QString> currency;
    std::optional<QString> rate;
};

struct DatedSet {
    int count = 0;  // elements named Cube with a time attribute
    QString time;
    std::vector<RateEntry> entries;  // child elements of the first one, in order
};

std::optional<QString> attribute(const QXmlStreamAttributes& attributes, QStringView name)
{
    for (const QXmlStreamAttribute& item : attributes) {
        if (item.qualifiedName() == name)
            return item.value().toString();
    }
    return std::nullopt;
}

// Reads the whole document; nothing when it is not well-formed XML.
std::optional<DatedSet> read_dated_set(const QByteArray& body)
{
    DatedSet set;
    QXmlStreamReader reader(body);
    int depth = 0;
    int dated_depth = -1;  // depth of the first dated element while inside it
    while (!reader.atEnd()) {
        switch (reader.readNext()) {
        case QXmlStreamReader::StartElement: {
            ++depth;
            const QXmlStreamAttributes attributes = reader.attributes();
            // Only direct children count, whatever their element name. With the dated element at
            // depth 3, elements at depth 4 become entries and deeper ones are passed over.
            if (dated_depth >= 0 && depth == dated_depth + 1)
                set.entries.push_back({attribute(attributes, u"currency"), attribute(attributes, u"rate")});
            if (reader.name() == u"Cube") {
                if (std::optional<QString> time = attribute(attributes, u"time")) {
                    // Later dated elements raise the count but leave the first one's time and
                    // entries alone; the caller refuses any count other than 1.
                    if (++set.count == 1) {
                        set.time = *time;
                        dated_depth = depth;
                    }
                }
            }
            break;
        }
        case QXmlStreamReader::EndElement:
            // Compared before depth drops, while it still names the element being closed. Clearing
            // dated_depth keeps elements after the dated one out of the entries.
            if (depth == dated_depth)
                dated_depth = -1;
            --depth;
            break;
        default:
            break;
        }
    }
    // atEnd() also becomes true on a parse error, so the loop may have stopped early with a
    // partial set, which is dropped here.
    if (reader.hasError())
        return std::nullopt;
    return set;
}

bool is_currency_code(const QString& code)
{
    return code.size() == 3 && std::all_of(code.begin(), code.end(), [](QChar c) { return c >= u'A' && c <= u'Z'; });
}

}  // namespace

ParsedRates parse_ecb_rates(const QByteArray& body)
{
    if (body.size() > MAX_RATE_RESPONSE_BYTES)
        fail(u"Rate response is too large.");
    const std::optional<DatedSet> set = read_dated_set(body);
    if (!set)
        fail(u"Rate provider returned invalid XML.");
    if (set->count != 1)
        fail(u"Rate provider returned no single dated rate set.");
    const std::optional<QDate> date = parse_iso_date(set->time);
    if (!date)
        fail(u"Rate provider returned an invalid date.");

    ParsedRates parsed;
    parsed.date = date->toString(u"yyyy-MM-dd");
    // Seeded before the loop, so an entry for EUR in the feed counts as a duplicate and is
    // refused, and the check for required currencies finds EUR present.
    parsed.rates.emplace(QStringLiteral("EUR"), Decimal::from_integer(1));
    for (const RateEntry& entry : set->entries) {
        if (!entry.currency || !is_currency_code(*entry.currency) || parsed.rates.count(*entry.currency))
            fail(MSG_INVALID_CURRENCY);
        if (!entry.rate)
            fail(MSG_INVALID_NUMBER);
        Decimal rate = number(*entry.rate);
        // Conversion divides by the source rate, so a zero must not get into the table.
        if (rate.signum() <= 0)
            fail(u"Rate provider returned a non-positive rate.");
        parsed.rates.emplace(*entry.currency, std::move(rate));
    }
    for (QStringView code : REQUIRED_CURRENCIES) {
        if (!parsed.rates.count(code.toString()))
            fail(u"Rate provider omitted a required currency.");
    }
    return parsed;
}

Decimal currency_convert(const NumberInput& amount, const QString& source, const QString& destination,
                         const std::map<QString, QString>& rates)
{
    // Codes must match exactly, including case. Both lookups come before the amount is read, so a
    // missing currency is reported ahead of an invalid amount.
    const auto source_rate = rates.find(source);
    const auto destination_rate = rates.find(destination);
    if (source_rate == rates.end() || destination_rate == rates.end())
        fail(u"Currency is unavailable in the saved rate set.");
    // At 1.08 for the source and 0.85 for the destination, 108 becomes 100 euros and then 85.
    const Decimal in_euro = GENERAL_CONTEXT.divide(number(amount), number(source_rate->second));
    return GENERAL_CONTEXT.multiply(in_euro, number(destination_rate->second));
}

}  // namespace cvn::tallyo
