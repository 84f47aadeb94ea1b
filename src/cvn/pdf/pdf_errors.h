// The refusals of PDF sessions and outputs. Each what() is the user's message.
#pragma once

#include "cvn/errors.h"
#include "cvn/pdf/source_limits.h"

namespace cvn::pdf {

// A source holds a signed signature field and the caller did not allow it;
// the caller asks the user instead of showing the text.
class SignedPdfError : public UserError {
public:
    SignedPdfError() : UserError(QStringLiteral("SIGNED_PDF")) {}
};

namespace texts {
inline const QString ENCRYPTED = QStringLiteral("Encrypted PDFs are not supported. Open an unencrypted copy.");
inline const QString INCONSISTENT_FIELDS = QStringLiteral(
    "This PDF has inconsistent form fields. Use a repaired standard PDF copy to avoid changing the wrong field.");
inline const QString XFA = QStringLiteral("This PDF uses XFA forms. Use a standard PDF or AcroForm copy.");
inline const QString BAD_SELECTION = QStringLiteral("Choose valid page numbers, without duplicates.");
inline const QString DAMAGED_PAGE_TREE = QStringLiteral("This PDF's page tree is damaged or too large.");
inline const QString FIELDS_TOO_DEEP = QStringLiteral("This PDF's form fields are nested too deeply.");
// %1: empty, or " (object <number>)" where the damage was found.
inline const QString UNREADABLE =
    QStringLiteral("This file could not be read as a PDF%1. It may be damaged or incomplete.");
inline const QString NOT_BUILT = QStringLiteral("Could not build the new PDF%1. A source PDF may be damaged.");
inline const QString NO_MEMORY_TO_READ = QStringLiteral("There is not enough memory to read this PDF.");
inline const QString NOT_A_FILE =
    QStringLiteral("This is not a regular file. Choose a PDF or Office document saved on disk.");
inline const QString TOO_LARGE =
    QStringLiteral("This file is larger than the %1 GiB that Folivo can open.").arg(MAX_SOURCE_BYTES >> 30);
inline const QString NO_MEMORY_TO_BUILD = QStringLiteral("There is not enough memory to build the new PDF.");
}  // namespace texts

}  // namespace cvn::pdf
