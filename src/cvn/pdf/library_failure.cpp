/*
 * Turns an exception from a PDF library into an OperationError, choosing the text by the step and
 * keeping at most an object number from the original message.
 */
#include "cvn/pdf/library_failure.h"

#include "cvn/pdf/pdf_errors.h"

#include <QRegularExpression>

#include <new>

namespace cvn::pdf {
namespace {

// The library names objects as "object <number> <generation>".
QString object_detail(const std::exception& error)
{
    static const QRegularExpression object(QStringLiteral("\\bobject (\\d+) \\d+\\b"));
    const QRegularExpressionMatch match = object.match(QString::fromUtf8(error.what()));
    // "object 12 0" gives " (object 12)"; with no match the %1 in the text becomes empty.
    return match.hasMatch() ? QStringLiteral(" (object %1)").arg(match.captured(1)) : QString();
}

}  // namespace

OperationError library_failure(const std::exception& error, PdfStep step)
{
    // Tested first, because a lack of memory must not be reported as damage to the file.
    if (dynamic_cast<const std::bad_alloc*>(&error))
        return OperationError(step == PdfStep::reading ? texts::NO_MEMORY_TO_READ : texts::NO_MEMORY_TO_BUILD);
    const QString& text = step == PdfStep::reading ? texts::UNREADABLE : texts::NOT_BUILT;
    return OperationError(text.arg(object_detail(error)));
}

}  // namespace cvn::pdf
