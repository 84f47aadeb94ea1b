// The postfix percent sign of expressions, resolved before parsing.
#pragma once

#include <QString>

namespace cvn::tallyo {

// Rewrites every "%" of the text, from the left, into a bracketed division:
// "5%" becomes "(5/100)" and "(2+3)%" becomes "((2+3)/100)". The operand is the
// bracketed group closed just before the sign, or else the number ending just
// before it. Throws CalculationError when a sign has no such operand or is
// followed by something other than an operator, ")" or the end.
QString resolve_percent_signs(QString text);

}  // namespace cvn::tallyo
