// One Office document to PDF: the converter's run and the judgement of what
// it left. Shiftly's conversion and preview and Folivo's import share it.
#pragma once

#include "cvn/platform/office_converter.h"

#include <QString>

namespace cvn::platform {

// Exports `source` with `application` to `destination` through `converter`
// and judges the run (judge_office_export); on return a non-empty PDF is at
// `destination`. Relative paths are taken from the working folder. Blocks
// the calling thread, which may be any thread; failures are typed as
// judge_office_export and export_pdf give them. `cancelled`, once set, ends
// the export at once with CancelledError.
void export_office_pdf(const QString& source, const QString& destination, OfficeApplication application,
                       OfficeExportPurpose purpose, const OfficeConverter& converter,
                       const std::atomic_bool* cancelled = nullptr);

}  // namespace cvn::platform
