/*
 * Turns the accepted kinds of input into exact Decimals and writes Decimals back as plain text.
 * Text is first reduced to ASCII and a double is first printed, so both reach Decimal::parse in
 * the same form; integers and decimals skip that step. display() runs the other way: it reads the
 * value, quantizes it to a fixed exponent and lays the coefficient's digits out around a decimal
 * point.
 */
#include "cvn/tallyo/number.h"

#include "cvn/tallyo/calculation_error.h"
#include "cvn/tallyo/decimal_context.h"

#include <QList>
#include <QStringView>

#include <charconv>
#include <cmath>
#include <optional>
#include <string>

namespace cvn::tallyo {
namespace {

// The refusal text in display() spells this limit out, so the two must change together.
constexpr int MAX_DISPLAY_PLACES = 12;
// The working precision of the rounding for the screen.
constexpr DecimalContext DISPLAY_CONTEXT{40, Rounding::HalfUp};

// ASCII form of a number text: Unicode digits mapped, underscores dropped;
// nothing when a character outside ASCII is not a digit.
std::optional<std::string> ascii_number_text(QStringView text)
{
    // Works on whole code points, because some Unicode digits take two UTF-16 units. Other ASCII
    // characters pass unchanged, which leaves judging the number's syntax to Decimal::parse.
    std::string ascii;
    ascii.reserve(static_cast<size_t>(text.size()));
    for (const char32_t code : text.toUcs4()) {
        if (code == U'_')
            continue;
        if (code < 0x80) {
            ascii.push_back(static_cast<char>(code));
            continue;
        }
        if (QChar::category(code) != QChar::Number_DecimalDigit)
            return std::nullopt;
        ascii.push_back(static_cast<char>('0' + QChar::digitValue(code)));
    }
    return ascii;
}

Decimal number_from_text(const QString& text)
{
    const std::optional<std::string> ascii = ascii_number_text(QStringView(text).trimmed());
    if (!ascii)
        fail(MSG_INVALID_NUMBER);
    return Decimal::parse(*ascii);
}

Decimal number_from_double(double value)
{
    // to_chars would write infinities and NaN as words, so they are refused before it runs.
    if (!std::isfinite(value))
        fail(MSG_NOT_FINITE);
    // The shortest round-trip text of a double needs at most 24 characters, so the buffer cannot
    // run out.
    char buffer[32];
    const auto written = std::to_chars(std::begin(buffer), std::end(buffer), value);
    return Decimal::parse(std::string_view(buffer, static_cast<size_t>(written.ptr - buffer)));
}

// Positional text of a value whose exponent is -places.
QString positional_text(const Decimal& value, int places)
{
    std::string digits = value.coefficient().to_text();
    // Pads so that one digit stands before the point: coefficient 5 with two places becomes "005",
    // then "0.05".
    if (digits.size() <= static_cast<size_t>(places))
        digits.insert(0, static_cast<size_t>(places) + 1 - digits.size(), '0');
    if (places > 0) {
        digits.insert(digits.size() - static_cast<size_t>(places), 1, '.');
        // Runs only when there is a point, so the zeros of a whole number such as 100 stay. "2.50"
        // becomes "2.5", and "3.00" becomes "3." and then loses the point.
        digits.erase(digits.find_last_not_of('0') + 1);
        if (digits.back() == '.')
            digits.pop_back();
    }
    if (value.is_negative())
        digits.insert(0, 1, '-');
    return QString::fromLatin1(digits.data(), static_cast<qsizetype>(digits.size()));
}

}  // namespace

Decimal NumberInput::value() const
{
    struct Reader {
        Decimal operator()(const QString* text) const { return number_from_text(*text); }
        Decimal operator()(const QString& text) const { return number_from_text(text); }
        Decimal operator()(const Decimal* value) const { return *value; }
        Decimal operator()(double value) const { return number_from_double(value); }
        Decimal operator()(long long value) const { return Decimal::from_integer(value); }
    };
    return std::visit(Reader{}, value_);
}

Decimal number(const NumberInput& value)
{
    return value.value();
}

QString display(const NumberInput& value, int places)
{
    const Decimal exact = number(value);
    if (places < 0 || places > MAX_DISPLAY_PLACES)
        fail(u"Decimal places must be between 0 and 12.");
    return positional_text(DISPLAY_CONTEXT.quantize(exact, -places), places);
}

}  // namespace cvn::tallyo
