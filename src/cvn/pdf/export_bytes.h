// The session, or some of its pages, as one new PDF with vector pages.
#pragma once

#include "cvn/pdf/pdf_session.h"

#include <QByteArray>

namespace cvn::pdf {

struct ExportOptions {
    bool overlays = true;
    bool flatten_preview = false;
    bool standard_fonts_only = false;
};

// Pages in session order (only those in `ids` when given), rotations set,
// each source's fields nested under "doc_<source id>" and cut to the written
// pages, the user's values written, overlays drawn. Fails with "Add or select
// at least one page." or the parser's and writer's own texts.
QByteArray export_bytes(const PdfSession& session, const std::optional<QSet<QString>>& ids = std::nullopt,
                        ExportOptions options = {});

}  // namespace cvn::pdf
