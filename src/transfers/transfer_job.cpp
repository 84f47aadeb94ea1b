/*
 * Turns a job record into its worker, its end status and the texts shown for it; the functions
 * read the job and leave it unchanged.
 */
#include "transfers/transfer_job.h"

#include "storage/provider_factory.h"
#include "transfers/transfer_worker.h"

#include <QStringList>

namespace cvn {

TransferStatus transfer_end_status(const JobEnd& end)
{
    if (end.succeeded())
        return TransferStatus::completed;
    return end.cancelled() ? TransferStatus::cancelled : TransferStatus::failed;
}

TransferWorker* create_transfer_worker(const TransferJob& job, const ProviderFactory& providers, QObject* parent)
{
    const std::shared_ptr<StorageProvider> source = providers.create(job.source.location());
    // Equal locations share one provider object; the worker compares the two pointers and then
    // calls init() only once.
    const std::shared_ptr<StorageProvider> target =
        job.target.location() == job.source.location() ? source : providers.create(job.target.location());
    // The worker keeps its own items and paths, so later changes to the job do not reach it. With
    // a null parent the caller owns it.
    return new TransferWorker(source, target, job.items, job.source.path(), job.target.path(), job.operation,
                              parent);
}

bool shows_byte_progress(const TransferJob& job)
{
    // The QPointer is null before the start and again once the worker is deleted; both give false.
    return job.worker && job.worker->reports_bytes();
}

QString transfer_direction_text(const TransferJob& job)
{
    const QString verb = job.operation == TransferOperation::cut ? QStringLiteral("Moving") : QStringLiteral("Copying");
    // Only the target decides, so a copy within the cloud also reads "Copying to Cloud".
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
