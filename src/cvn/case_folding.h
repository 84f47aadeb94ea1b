// Letter case set aside the way Unicode's full case folding does it, so that
// names compare as a reader expects in every script: "Straße" folds to
// "strasse", the ligature "ﬁ" to "fi". Qt's own folding maps one character to
// one, which leaves such letters behind their spelled-out forms.
#pragma once

#include <QString>

namespace cvn {

// `text` after full, language-neutral case folding.
QString folded_case(const QString& text);

// Whether `a` comes before `b` once both are folded; ties keep no order.
bool folded_less(const QString& a, const QString& b);

}  // namespace cvn
