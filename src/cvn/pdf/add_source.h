// One file into a session: a PDF as it is, an Office document converted first.
#pragma once

#include "cvn/pdf/pdf_session.h"

#include <atomic>
#include <optional>

namespace cvn::platform {
class OfficeConverter;
}  // namespace cvn::platform

namespace cvn::pdf {

// Adds the chosen pages of `path` at the end of `session`. An Office document
// (by OFFICE_APPS, suffix in lower case) is exported to "import.pdf" in a new
// "cvn-folivo-office-" folder of the private temporary folder, read, and its
// source's path set to the document's resolved path; the folder is removed
// however the call ends. A missing application fails with "LibreOffice {app}
// is required to open this document in Folivo."; `cancelled`, when set while
// the export runs, ends it at once (its process group killed) with
// CancelledError. Blocks the calling thread.
QList<Page> add_source(PdfSession& session, const QString& path, const platform::OfficeConverter& converter,
                       const std::optional<QList<int>>& selected = std::nullopt, bool allow_signed = false,
                       const std::atomic_bool* cancelled = nullptr);

}  // namespace cvn::pdf
