#include "studios/pdf_edit/save_worker.h"

#include "cvn/cloud/job_error_kinds.h"
#include "cvn/pdf/save_new.h"
#include "cvn/platform/private_temp_folder.h"
#include "cvn/platform/system_failure.h"
#include "storage/connections/cloud_write_error.h"
#include "storage/operation_context.h"

#include <QTemporaryDir>

#include <cerrno>

namespace cvn::studios {
namespace {

// An erased copy is published locally only after it was verified on disk;
// an upload cannot be verified that way yet.
constexpr char REDACTION_NOT_UPLOADED[] =
    "Cloud export of the redaction prototype is disabled until atomic upload verification is complete.";
constexpr char UNEXPECTED_FAILURE[] = "The new PDF could not be saved.";

}  // namespace

SaveWorker::SaveWorker(pdf::PdfSession session, QString destination_, std::optional<QSet<QString>> ids,
                       QObject* parent, ProviderSource provider, QString remote_)
    : Job(QString::fromLatin1(UNEXPECTED_FAILURE), parent)
    , destination(std::move(destination_))
    , remote(std::move(remote_))
    , session_(std::move(session))
    , ids_(std::move(ids))
    , to_cloud_(bool(provider))
    , upload_(std::move(provider))
{
}

void SaveWorker::work()
{
    if (!to_cloud_) {
        created_ = pdf::save_new(session_, destination, ids_);
        return;
    }
    // Closed at the end, as every cloud save's provider is.
    upload_.prepare();
    if (!session_.erase_regions.isEmpty() || session_.prototype_redacted)
        throw CloudWriteError(QString::fromLatin1(REDACTION_NOT_UPLOADED));
    // Removed with whatever is in it, unless an upload failed after the copy
    // was written: then the copy stays for the user, named in the message.
    QTemporaryDir folder(platform::private_temp_folder() + QStringLiteral("/cvn-folivo-output-XXXXXX"));
    if (!folder.isValid())
        throw platform::SystemFailure::on_path(EACCES, folder.path());
    const QString edited = pdf::save_new(session_, folder.filePath(QStringLiteral("edited.pdf")), ids_);
    try {
        upload_.run(edited, remote, OperationContext::watching(cancel_flag()));
    } catch (...) {
        folder.setAutoRemove(false);
        kept_ = edited;
        throw;
    }
    created_ = destination;
}

void SaveWorker::clean_up()
{
    upload_.close();
}

JobErrorKind SaveWorker::error_kind(const std::exception& error) const
{
    return cloud::job_error_kind(error);
}

QString SaveWorker::completed_text(const JobEnd& end) const
{
    if (end.succeeded())
        return created_;
    // The PDF engine's refusals and the redaction refusal in their own words;
    // only the upload's failures were worded by OutputUpload.
    QString text = upload_.failure().isEmpty() ? end.message() : upload_.failure();
    if (!kept_.isEmpty())
        text += QString::fromLatin1(KEPT_NOTE) + kept_;
    return text;
}

}  // namespace cvn::studios
