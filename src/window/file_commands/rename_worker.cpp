/*
 * Renames one item by running the provider's move inside a Job, with errors sorted into kinds by
 * the shared cloud rules.
 */
#include "window/file_commands/rename_worker.h"

#include "cvn/cloud/job_error_kinds.h"
#include "cvn/errors.h"
#include "storage/storage_provider.h"

namespace cvn {

RenameWorker::RenameWorker(PaneId pane, std::shared_ptr<StorageProvider> provider, const QString& source,
                           const QString& target, QObject* parent)
    : Job(QString::fromLatin1(FAILED_MESSAGE), parent),
      pane_(pane),
      provider_(std::move(provider)),
      source_(source),
      target_(target)
{
}

void RenameWorker::work()
{
    // work() returns nothing, so a false answer has to become an exception; errors the provider
    // throws itself pass through unchanged.
    if (!provider_->move(source_, target_, false))
        throw OperationError(QString::fromLatin1(FAILED_MESSAGE));
}

JobErrorKind RenameWorker::error_kind(const std::exception& error) const
{
    return cloud::job_error_kind(error);
}

}  // namespace cvn
