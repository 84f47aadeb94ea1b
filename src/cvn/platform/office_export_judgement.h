// How one Office export ended, judged in a fixed order.
#pragma once

#include "cvn/platform/office_converter.h"

#include <QtGlobal>

namespace cvn::platform {

// Returns when the export succeeded. Otherwise throws, checking in this order:
// the caller cancelled (CancelledError); the application is unavailable
// (OfficeUnavailableError); the time limit
// passed (OfficeTimeoutError); the process failed (a non-zero exit or a
// signal: its standard error, else its standard output, else a fixed text,
// trimmed); no PDF or an empty one (`pdf_size` < 1).
void judge_office_export(const OfficeExportRun& run, qint64 pdf_size, OfficeApplication application);

}  // namespace cvn::platform
