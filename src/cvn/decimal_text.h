// Decimal numbers as text, checked and rewritten without floating point, for
// values that must keep their exact digits (cached exchange rates).
#pragma once

#include <QString>

#include <optional>

namespace cvn {

// The canonical text of a plain decimal number ("[+|-]digits[.digits]", at least
// one digit): surrounding blanks, a plus sign and leading zeros of the whole part
// dropped, trailing zeros kept, a bare "." completed ("+007.50 " → "7.50",
// ".5" → "0.5", "5." → "5"). Nothing for any other text, exponents included.
std::optional<QString> canonical_decimal_text(const QString& text);

// True when a canonical decimal text is greater than zero.
bool is_positive_decimal_text(const QString& canonical);

}  // namespace cvn
