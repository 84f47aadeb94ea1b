#include "transfers/transfer_job.h"

#include "transfers/transfer_worker.h"

#include <QStringList>

namespace cvn {
namespace {

TransferSide side_of(const FolderSnapshot& folder)
{
    return folder.location().is_cloud() ? TransferSide::cloud : TransferSide::local;
}

// A cloud location's root is its user name, not a folder.
QString local_root_of(const FolderSnapshot& folder)
{
    return folder.location().is_cloud() ? QStringLiteral("/") : folder.location().root();
}

}  // namespace

TransferStatus transfer_end_status(bool ok, const QString& message)
{
    if (ok)
        return TransferStatus::completed;
    return message.contains(QLatin1String("cancel"), Qt::CaseInsensitive) ? TransferStatus::cancelled
                                                                           : TransferStatus::failed;
}

TransferWorker* create_transfer_worker(const TransferJob& job,
                                       std::function<std::unique_ptr<StorageProvider>()> cloud_factory,
                                       QObject* parent)
{
    return new TransferWorker(side_of(job.source), side_of(job.target), job.items, job.source.path(),
                              job.target.path(), job.operation, local_root_of(job.source), local_root_of(job.target),
                              std::move(cloud_factory), parent);
}

bool shows_byte_progress(const TransferJob& job)
{
    return job.worker && job.source.location().is_local() && job.target.location().is_local()
        && job.worker->local_total_bytes() > 0;
}

QString transfer_direction_text(const TransferJob& job)
{
    const QString verb = job.operation == TransferOperation::cut ? QStringLiteral("Moving") : QStringLiteral("Copying");
    return verb + (job.target.location().is_cloud() ? QStringLiteral(" to Cloud") : QStringLiteral(" to Local"));
}

QString transfer_progress_text(const TransferJob& job, const QString& worker_text)
{
    return transfer_direction_text(job) + QStringLiteral(": ") + worker_text;
}

QString transfer_success_text(const TransferJob& job)
{
    QStringList names;
    for (const TransferItem& item : job.items)
        names.push_back(item.name);
    const QString verb = job.operation == TransferOperation::cut ? QStringLiteral("Moved") : QStringLiteral("Copied");
    return verb + QStringLiteral(": ") + names.join(QStringLiteral(", ")) + QStringLiteral(" — completed.");
}

}  // namespace cvn
