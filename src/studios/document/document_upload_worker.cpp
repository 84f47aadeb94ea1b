/*
 * Runs one OutputUpload as a Job: work() sends the staged file, clean_up() closes the upload, and
 * completed_text() words the outcome for the panel.
 */
#include "studios/document/document_upload_worker.h"

#include "cvn/cloud/job_error_kinds.h"
#include "window/studio_host/cloud_output_worker.h"

namespace cvn::studios {

DocumentUploadWorker::DocumentUploadWorker(ProviderSource provider_source, QString staged_, QString remote_,
                                           QObject* parent)
    : Job(QString::fromLatin1(CloudOutputWorker::GENERAL_FAILURE), parent)
    , staged(std::move(staged_))
    , remote(std::move(remote_))
    , upload_(std::move(provider_source))
{
}

void DocumentUploadWorker::work()
{
    upload_.run(staged, remote);
}

void DocumentUploadWorker::clean_up()
{
    upload_.close();
}

JobErrorKind DocumentUploadWorker::error_kind(const std::exception& error) const
{
    return cloud::job_error_kind(error);
}

QString DocumentUploadWorker::completed_text(const JobEnd& end) const
{
    if (end.succeeded())
        return staged;
    // The upload's own failure text comes before the job's general message, which serves when
    // there is none. Either way the staged path follows.
    const QString& failure = upload_.failure();
    return (failure.isEmpty() ? end.message() : failure) + QString::fromLatin1(KEPT_NOTE) + staged;
}

}  // namespace cvn::studios
