/*
 * Turns a list of images, texts and office files into a single PDF. _convert makes one PDF per
 * source in a temporary folder, in the order of the list, and then joins these pieces into the
 * destination. A problem is reported by throwing, which ends the run before the output is
 * published; work() records the result and announces completion only after _convert has returned.
 */
#include "studios/document/document_conversion_worker.h"

#include "cvn/errors.h"
#include "cvn/file_suffix.h"
#include "cvn/platform/libreoffice_converter.h"
#include "cvn/platform/office_pdf_export.h"
#include "cvn/platform/private_temp_folder.h"
#include "studios/document/document_inputs.h"
#include "studios/document/pdf_output_file.h"
#include "studios/document/pdf_pages.h"

#include <QFileInfo>
#include <QTemporaryDir>

#include <utility>

namespace cvn::studios {
namespace {

constexpr int CONVERTING_PERCENT = 80;
constexpr int COMBINING_PERCENT = 85;

}  // namespace

DocumentConversionWorker::DocumentConversionWorker(QStringList sources_, QString destination_,
                                                   std::shared_ptr<const platform::OfficeConverter> converter,
                                                   QObject* parent)
    : Job(QStringLiteral("The conversion failed."), parent)
    , sources(std::move(sources_))
    , destination(std::move(destination_))
    , converter_(converter ? std::move(converter) : platform::default_office_converter())
{
}

void DocumentConversionWorker::_office_to_pdf(const QString& source, const QString& destination,
                                              const QString& suffix, bool preview,
                                              const platform::OfficeConverter* converter)
{
    // A null converter means the default one; preview only selects the purpose handed to the
    // export.
    platform::export_office_pdf(
        source, destination, office_application_for(suffix),
        preview ? platform::OfficeExportPurpose::preview : platform::OfficeExportPurpose::conversion,
        converter ? *converter : *platform::default_office_converter());
}

QString DocumentConversionWorker::_convert()
{
    if (sources.isEmpty())
        throw ValueError(QStringLiteral("Add at least one supported non-PDF source file."));
    // The whole list is checked before the first conversion, so a PDF late in the list costs no
    // conversion work.
    for (const QString& source : sources) {
        if (file_suffix(source) == QStringLiteral(".pdf"))
            throw ValueError(QString::fromLatin1(PDF_INPUT_MESSAGE));
    }

    // QTemporaryDir deletes its folder when it goes out of scope, on a throw as well, so the
    // pieces must be joined before this method returns.
    QTemporaryDir job(platform::private_temp_folder() + QStringLiteral("/wayfold-document-XXXXXX"));
    if (!job.isValid())
        throw OperationError(QStringLiteral("Cannot create a temporary folder: %1").arg(job.errorString()));

    QStringList pieces;
    const int count = static_cast<int>(sources.size());
    for (int i = 0; i < count; ++i) {
        const QString& source = sources[i];
        // Multiplying before dividing keeps the integer result from dropping to 0: three sources
        // report 0, 26 and 53 percent.
        Q_EMIT progress(i * CONVERTING_PERCENT / count, QStringLiteral("Preparing ") + QFileInfo(source).fileName());
        const QString suffix = file_suffix(source);
        // The index keeps the pieces apart when two sources have the same file name.
        const QString number = QString::number(i);
        if (IMAGE_SUFFIXES.contains(suffix)) {
            pieces << job.filePath(QStringLiteral("image-%1.pdf").arg(number));
            _image_to_pdf(source, pieces.last());
        } else if (TEXT_SUFFIXES.contains(suffix)) {
            pieces << job.filePath(QStringLiteral("text-%1.pdf").arg(number));
            _text_to_pdf(source, pieces.last());
        } else if (OFFICE_SUFFIXES.contains(suffix)) {
            pieces << job.filePath(QStringLiteral("office-%1.pdf").arg(number));
            _office_to_pdf(source, pieces.last(), suffix, false, converter_.get());
        } else {
            throw ValueError(QStringLiteral("Unsupported file type: ") + source);
        }
    }

    Q_EMIT progress(COMBINING_PERCENT, QStringLiteral("Combining PDF pages"));
    // Created only once the whole list has been converted, so a failed conversion does not get as
    // far as the destination.
    PdfOutputFile output(destination);
    write_joined_pdf(pieces, output.fd());
    return output.publish();
}

void DocumentConversionWorker::work()
{
    written_ = _convert();
    Q_EMIT progress(100, QStringLiteral("Complete"));
}

}  // namespace cvn::studios
