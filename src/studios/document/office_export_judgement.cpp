/*
 * Turns a failed Office export into an exception and returns quietly otherwise, testing for an
 * unavailable or timed-out run before looking at the exit code or the PDF.
 */
#include "studios/document/office_export_judgement.h"

#include "cvn/errors.h"
#include "cvn/platform/platform_texts.h"

namespace cvn::studios {

void judge_office_export(const platform::OfficeExportRun& run, qint64 pdf_size,
                         platform::OfficeApplication application)
{
    if (run.unavailable)
        throw platform::OfficeUnavailableError(application);
    if (run.timed_out)
        throw platform::OfficeTimeoutError(platform::office_export_timed_out(run.time_limit_seconds));
    if (run.crashed || run.exit_code != 0) {
        // Standard error is preferred, then standard output; the fixed text serves when both are
        // blank.
        QString message = run.standard_error.trimmed();
        if (message.isEmpty())
            message = run.standard_output.trimmed();
        if (message.isEmpty())
            message = QString::fromLatin1(platform::OFFICE_EXPORT_FAILED);
        throw OperationError(message);
    }
    // A clean exit that left no bytes is still a failure.
    if (pdf_size < 1)
        throw OperationError(platform::office_created_no_pdf(platform::office_application_name(application)));
}

}  // namespace cvn::studios
