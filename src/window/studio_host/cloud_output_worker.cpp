#include "window/studio_host/cloud_output_worker.h"

#include "cvn/errors.h"
#include "cvn/provider_paths.h"
#include "storage/storage_provider.h"

#include <QFileInfo>

namespace cvn {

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
    const QString message = end.kind() == JobErrorKind::refused || end.cancelled()
        ? end.message()
        : QString::fromLatin1(GENERAL_FAILURE);
    return message + QString::fromLatin1(KEPT_NOTE) + files_.join(u'\n');
}

}  // namespace cvn
