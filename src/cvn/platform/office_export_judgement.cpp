/*
 * Turns the record of a finished export into a plain return or one exception; the first matching
 * condition wins, so the order of the checks decides the type callers see.
 */
#include "cvn/platform/office_export_judgement.h"

#include "cvn/errors.h"
#include "cvn/platform/platform_texts.h"

namespace cvn::platform {
namespace {

// A cancelled job shows nothing; this only names the end.
constexpr char OFFICE_EXPORT_CANCELLED[] = "The Office export was cancelled.";

}  // namespace

void judge_office_export(const OfficeExportRun& run, qint64 pdf_size, OfficeApplication application)
{
    if (run.cancelled)
        throw CancelledError(QString::fromLatin1(OFFICE_EXPORT_CANCELLED));
    if (run.unavailable)
        throw OfficeUnavailableError(application);
    // A process killed at its limit may also count as crashed, so this must come before the crash
    // check.
    if (run.timed_out)
        throw OfficeTimeoutError(office_export_timed_out(run.time_limit_seconds));
    if (run.crashed || run.exit_code != 0) {
        // Trimming before the test lets standard error holding only whitespace fall through to
        // standard output.
        QString message = run.standard_error.trimmed();
        if (message.isEmpty())
            message = run.standard_output.trimmed();
        if (message.isEmpty())
            message = QString::fromLatin1(OFFICE_EXPORT_FAILED);
        throw OperationError(message);
    }
    if (pdf_size < 1)
        throw OperationError(office_created_no_pdf(office_application_name(application)));
}

}  // namespace cvn::platform
