#include "window/file_commands/cloud_trash_worker.h"

#include "cvn/cloud/job_error_kinds.h"
#include "storage/operation_context.h"
#include "window/file_commands/missing_item.h"

namespace cvn {

CloudTrashWorker::CloudTrashWorker(PaneId pane, const Location& cloud, const QStringList& paths,
                                   CloudTrashOperation operation, ProviderFactory providers, QObject* parent)
    : Job(QStringLiteral("Trash operation failed"), parent),
      pane_(pane),
      cloud_(cloud),
      paths_(paths),
      operation_(operation),
      providers_(std::move(providers))
{
}

QString CloudTrashWorker::done_message() const
{
    return operation_ == CloudTrashOperation::restore ? QStringLiteral("Restored to original location")
                                                      : QStringLiteral("Permanently deleted");
}

void CloudTrashWorker::work()
{
    provider_ = providers_.create(cloud_);
    const OperationContext context = OperationContext::watching(cancel_flag());
    for (const QString& path : paths_) {
        context.throw_if_cancelled();
        const bool found = operation_ == CloudTrashOperation::restore ? provider_->restore_from_trash(path, context)
                                                                      : provider_->delete_item(path, context);
        require_found(found, path);
    }
}

void CloudTrashWorker::clean_up()
{
    if (provider_)
        provider_->close();
}

JobErrorKind CloudTrashWorker::error_kind(const std::exception& error) const
{
    return cloud::job_error_kind(error);
}

}  // namespace cvn
