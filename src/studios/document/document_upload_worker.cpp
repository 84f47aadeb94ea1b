#include "studios/document/document_upload_worker.h"

#include "cvn/cloud/job_error_kinds.h"
#include "storage/connections/safe_error.h"
#include "storage/storage_provider.h"
#include "window/studio_host/cloud_output_worker.h"

namespace cvn::studios {

DocumentUploadWorker::DocumentUploadWorker(ProviderSource provider_source, QString staged_, QString remote_,
                                           QObject* parent)
    : Job(QString::fromLatin1(CloudOutputWorker::GENERAL_FAILURE), parent)
    , staged(std::move(staged_))
    , remote(std::move(remote_))
    , provider_source_(std::move(provider_source))
{
}

void DocumentUploadWorker::work()
{
    try {
        provider_ = provider_source_();
        provider_->upload_file(staged, remote, {}, {}, false);
    } catch (const std::exception& error) {
        failure_ = upload_failure_text(error);
        throw;
    } catch (...) {
        failure_ = safe_error(std::current_exception()).message;
        throw;
    }
}

void DocumentUploadWorker::clean_up()
{
    if (provider_)
        provider_->close();
}

JobErrorKind DocumentUploadWorker::error_kind(const std::exception& error) const
{
    return cloud::job_error_kind(error);
}

QString DocumentUploadWorker::completed_text(const JobEnd& end) const
{
    if (end.succeeded())
        return staged;
    return (failure_.isEmpty() ? end.message() : failure_) + QString::fromLatin1(KEPT_NOTE) + staged;
}

}  // namespace cvn::studios
