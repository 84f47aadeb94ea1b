#include "cvn/case_folding.h"

#include <unicode/uchar.h>
#include <unicode/ustring.h>

#include <QVarLengthArray>

#include <algorithm>

namespace cvn {

QString folded_case(const QString& text)
{
    // Most names are ASCII, where full folding is plain lower-casing: the
    // search folds every name it meets, so this skips ICU for them.
    const bool ascii = std::all_of(text.cbegin(), text.cend(), [](QChar c) { return c.unicode() < 0x80; });
    if (ascii) {
        QString lowered = text;
        for (QChar& c : lowered) {
            if (c >= u'A' && c <= u'Z')
                c = QChar(c.unicode() + (u'a' - u'A'));
        }
        return lowered;
    }
    static_assert(sizeof(UChar) == sizeof(QChar));
    const auto* source = reinterpret_cast<const UChar*>(text.utf16());
    const auto length = static_cast<int32_t>(text.size());
    // Folding grows a text by at most three units per unit ("ΐ" gives three).
    QVarLengthArray<UChar, 256> folded(3 * length + 1);
    UErrorCode status = U_ZERO_ERROR;
    const int32_t written = u_strFoldCase(folded.data(), static_cast<int32_t>(folded.size()), source, length,
                                          U_FOLD_CASE_DEFAULT, &status);
    // The buffer always fits, so no failure is expected; one keeps the text.
    if (U_FAILURE(status))
        return text;
    return QString(reinterpret_cast<const QChar*>(folded.constData()), written);
}

bool folded_less(const QString& a, const QString& b)
{
    return folded_case(a) < folded_case(b);
}

}  // namespace cvn
