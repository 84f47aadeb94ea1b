// The raster erase: every page rendered, the marked areas painted white in
// the pixels, and a new PDF drawn from the images.
#pragma once

#include "cvn/pdf/pdf_session.h"

#include <QByteArray>

namespace cvn::pdf {

inline const QString ONE_PASS = QStringLiteral(
    "This prototype supports one redaction pass per editing copy. Earlier replacement text must stay searchable.");

// The erased output of every page of `session`, with `regions` cleared.
// No replacement text is ever drawn. Fails with the messages of each step;
// a failure returns nothing.
QByteArray build_replacement_pdf(const PdfSession& session, const QList<EraseRegion>& regions);

}  // namespace cvn::pdf
