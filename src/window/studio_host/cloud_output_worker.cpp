#include "window/studio_host/cloud_output_worker.h"

#include "cvn/errors.h"
#include "cvn/provider_paths.h"
#include "storage/connections/safe_error.h"
#include "storage/storage_provider.h"

#include <QFileInfo>

namespace cvn {

// A provider's own refusal (a taken name, a path outside a bucket) is worded
// for the user. Anything else may carry a service's raw text, so safe_error
// words it: a dropped connection says to refresh before retrying, a denial
// to check permissions, and only what it has no sentence for gets the
// general one.
QString upload_failure_text(const std::exception& error)
{
    return job_error_kind(error) == JobErrorKind::refused ? QString::fromUtf8(error.what())
                                                          : safe_error(error).message;
}

CloudOutputWorker::CloudOutputWorker(ProviderSource provider_source, const QStringList& files,
                                     const QString& folder, QObject* parent)
    : Job(QString::fromLatin1(GENERAL_FAILURE), parent),
      provider_source_(std::move(provider_source)),
      files_(files),
      folder_(folder)
{
}

void CloudOutputWorker::work()
{
    try {
        upload_each();
    } catch (const CancelledError&) {
        throw;
    } catch (const std::exception& error) {
        failure_ = upload_failure_text(error);
        throw;
    } catch (...) {
        failure_ = safe_error(std::current_exception()).message;
        throw;
    }
}

void CloudOutputWorker::upload_each()
{
    provider_ = provider_source_();
    for (const QString& file : files_) {
        if (is_cancelled())
            throw CancelledError(QString::fromLatin1(CANCELLED_MESSAGE));
        Q_EMIT progress(QStringLiteral("Uploading %1 to cloud…").arg(QFileInfo(file).fileName()));
        provider_->upload_file(file, remote_path(file), {}, {}, false);
    }
}

QString CloudOutputWorker::remote_path(const QString& file) const
{
    return join_provider_path({folder_, QFileInfo(file).fileName()});
}

void CloudOutputWorker::clean_up()
{
    if (provider_)
        provider_->close();
}

QString CloudOutputWorker::failure_message(const JobEnd& end) const
{
    if (end.succeeded())
        return {};
    return (end.cancelled() ? end.message() : failure_) + QString::fromLatin1(KEPT_NOTE) + files_.join(u'\n');
}

}  // namespace cvn
