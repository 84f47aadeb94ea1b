/*
 * Converts one Office file on a thread of its own, through a PDF in a temporary folder, and keeps
 * the bytes for the caller. The constructor registers the worker and ties its removal and deletion
 * to `finished`, while work() only fills pdf_.
 */
#include "studios/document/office_preview_worker.h"

#include "cvn/file_suffix.h"
#include "cvn/platform/libreoffice_converter.h"
#include "cvn/platform/private_temp_folder.h"
#include "studios/document/document_conversion_worker.h"
#include "studios/document/document_inputs.h"

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>

#include <utility>

namespace cvn::studios {
namespace {

// Touched on the GUI thread only.
QSet<OfficePreviewWorker*>& registry()
{
    static QSet<OfficePreviewWorker*> workers;
    return workers;
}

QByteArray render(const QString& source, const platform::OfficeConverter& converter)
{
    // Removed with its contents when this function is left, also by an exception, so the PDF is
    // read into memory before the return.
    QTemporaryDir folder(platform::private_temp_folder() + QStringLiteral("/cvn-office-preview-XXXXXX"));
    if (!folder.isValid())
        throw OperationError(QStringLiteral("Cannot create a temporary folder: %1").arg(folder.errorString()));
    const QString pdf_path = folder.filePath(QStringLiteral("preview.pdf"));
    DocumentConversionWorker::_office_to_pdf(source, pdf_path, file_suffix(source), true, &converter);
    QFile pdf(pdf_path);
    if (!pdf.open(QIODevice::ReadOnly))
        throw OperationError(pdf.errorString());
    return pdf.readAll();
}

}  // namespace

OfficePreviewWorker::OfficePreviewWorker(int generation_, QString source_,
                                         std::shared_ptr<const platform::OfficeConverter> converter)
    : Job(QStringLiteral("The preview failed."))
    , generation(generation_)
    , source(std::move(source_))
    , converter_(converter ? std::move(converter) : platform::default_office_converter())
{
    registry().insert(this);
    connect(this, &QThread::finished, this, [this] {
        registry().remove(this);
        deleteLater();
    });
    // Destroying a QThread that still runs aborts the program, so quitting blocks until the
    // rendering is over.
    connect(qApp, &QCoreApplication::aboutToQuit, this, [this] { wait(); });
}

OfficePreviewWorker::~OfficePreviewWorker()
{
    // Covers a worker destroyed without having finished; removing an absent entry does nothing.
    registry().remove(this);
}

QSet<OfficePreviewWorker*> OfficePreviewWorker::live()
{
    // Returned as a copy, so a caller's set does not change when workers leave the registry.
    return registry();
}

void OfficePreviewWorker::work()
{
    pdf_ = render(source, *converter_);
}

}  // namespace cvn::studios
