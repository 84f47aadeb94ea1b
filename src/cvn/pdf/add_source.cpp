#include "cvn/pdf/add_source.h"

#include "cvn/edit_suffixes.h"
#include "cvn/file_suffix.h"
#include "cvn/pdf/source_file.h"
#include "cvn/platform/office_pdf_export.h"
#include "cvn/platform/platform_texts.h"
#include "cvn/platform/private_temp_folder.h"
#include "cvn/platform/system_failure.h"

#include <QFileInfo>
#include <QTemporaryDir>

#include <cerrno>

namespace cvn::pdf {
namespace {

// The one new source among the session's sources.
QString added_source(const PdfSession& session, const QSet<QString>& before)
{
    for (auto it = session.sources.keyBegin(); it != session.sources.keyEnd(); ++it) {
        if (!before.contains(*it))
            return *it;
    }
    return {};
}

QList<Page> add_office_document(PdfSession& session, const QString& path, platform::OfficeApplication application,
                                const platform::OfficeConverter& converter, const std::optional<QList<int>>& selected,
                                bool allow_signed, const std::atomic_bool* cancelled)
{
    // The converter copies the document with a plain read, which a pipe
    // named "x.docx" would hold forever.
    check_source_file(path);
    // Removed when this returns or throws, with what the export left in it.
    const QTemporaryDir folder(platform::private_temp_folder() + QStringLiteral("/cvn-folivo-office-XXXXXX"));
    if (!folder.isValid())
        throw platform::SystemFailure::on_path(EACCES, folder.path());
    const QString pdf = folder.filePath(QStringLiteral("import.pdf"));
    try {
        platform::export_office_pdf(path, pdf, application, platform::OfficeExportPurpose::conversion, converter,
                                    cancelled);
    } catch (const platform::OfficeUnavailableError& missing) {
        throw OperationError(
            platform::office_application_required_in_folivo(platform::office_application_name(missing.application())));
    }
    const auto keys = session.sources.keys();
    const QSet<QString> before(keys.begin(), keys.end());
    QList<Page> pages = session.add(pdf, std::nullopt, selected, allow_signed);
    // Tool tips name the document, and a save onto it is refused.
    const QString source = added_source(session, before);
    if (!source.isEmpty())
        session.paths.insert(source, QFileInfo(path).canonicalFilePath());
    return pages;
}

}  // namespace

QList<Page> add_source(PdfSession& session, const QString& path, const platform::OfficeConverter& converter,
                       const std::optional<QList<int>>& selected, bool allow_signed, const std::atomic_bool* cancelled)
{
    const auto office = OFFICE_APPS.constFind(file_suffix(path));
    if (office == OFFICE_APPS.constEnd())
        return session.add(path, std::nullopt, selected, allow_signed);
    return add_office_document(session, path, *office, converter, selected, allow_signed, cancelled);
}

}  // namespace cvn::pdf
