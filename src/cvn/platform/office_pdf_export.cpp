/*
 * Runs one export through the given converter, then passes its record and the size found on disk
 * to the judgement.
 */
#include "cvn/platform/office_pdf_export.h"

#include "cvn/platform/office_export_judgement.h"

#include <QFileInfo>

namespace cvn::platform {

void export_office_pdf(const QString& source, const QString& destination, OfficeApplication application,
                       OfficeExportPurpose purpose, const OfficeConverter& converter,
                       const std::atomic_bool* cancelled)
{
    // Resolved once, so the converter and the check afterwards use the same path.
    const QString absolute_destination = QFileInfo(destination).absoluteFilePath();
    const OfficeExportRun run =
        converter.export_pdf(QFileInfo(source).absoluteFilePath(), absolute_destination, application, purpose, cancelled);
    const QFileInfo written(absolute_destination);
    // A missing file or a non-file counts as -1, which is judged like an empty PDF.
    judge_office_export(run, written.isFile() ? written.size() : -1, application);
}

}  // namespace cvn::platform
