/*
 * Joins a page count with its noun, singular only for exactly 1.
 */
#include "studios/pdf_edit/page_count_text.h"

namespace cvn::studios {

QString page_count_text(int pages)
{
    return QString::number(pages) + (pages == 1 ? QStringLiteral(" page") : QStringLiteral(" pages"));
}

}  // namespace cvn::studios
