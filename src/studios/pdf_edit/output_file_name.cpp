/*
 * Turns typed text into a PDF file name or refuses it; one bad character rejects the whole name
 * instead of being replaced.
 */
#include "studios/pdf_edit/output_file_name.h"

#include <algorithm>
#include <string_view>

namespace cvn::studios {
namespace {

constexpr std::u16string_view RESERVED = u"<>:\"/\\|?*";

bool refused_character(QChar c)
{
    return c.category() == QChar::Other_Control || RESERVED.find(c.unicode()) != std::u16string_view::npos;
}

}  // namespace

std::optional<QString> output_file_name(const QString& typed)
{
    const QString name = typed.trimmed();
    if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String("..")
        || std::any_of(name.cbegin(), name.cend(), refused_character))
        return std::nullopt;
    // "Report.PDF" is returned unchanged, while "report.txt" becomes "report.txt.pdf".
    if (name.endsWith(QLatin1String(".pdf"), Qt::CaseInsensitive))
        return name;
    return name + QLatin1String(".pdf");
}

}  // namespace cvn::studios
