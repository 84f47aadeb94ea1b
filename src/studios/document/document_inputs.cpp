/*
 * Picks the Office application by set lookup; the sets hold lower-cased suffixes with the dot, so
 * ".DOCX" falls through to Impress.
 */
#include "studios/document/document_inputs.h"

namespace cvn::studios {

platform::OfficeApplication office_application_for(const QString& suffix)
{
    if (WORD_SUFFIXES.contains(suffix))
        return platform::OfficeApplication::writer;
    if (EXCEL_SUFFIXES.contains(suffix))
        return platform::OfficeApplication::calc;
    return platform::OfficeApplication::impress;
}

}  // namespace cvn::studios
