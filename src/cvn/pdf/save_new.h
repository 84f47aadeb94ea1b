// Saving the session as a new file, never in place of anything.
#pragma once

#include "cvn/pdf/pdf_session.h"

#include "cvn/platform/exclusive_publish.h"

namespace cvn::pdf {

inline const QString NEVER_OVERWRITTEN = QStringLiteral("Choose a new filename. Original PDFs are never overwritten.");

// Writes the session (or the pages `ids`) to `destination`: the vector export
// when no page is marked for erasing, else the raster erase; an output that
// holds an erased copy is verified and published through a staged
// ".cvn-redaction-*.tmp" file, any other through a private sibling renamed
// into place, so no kill leaves a partial file under `destination`. Returns
// the absolute destination.
QString save_new(const PdfSession& session, const QString& destination,
                 const std::optional<QSet<QString>>& ids = std::nullopt,
                 platform::LinkCall link_call = ::link);

}  // namespace cvn::pdf
