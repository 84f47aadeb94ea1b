/*
 * Runs one chosen Trash operation over a list of cloud paths, opening the provider first because
 * the loop works through it, and turning an entry that is not found into a failure that ends the
 * run.
 */
#include "window/file_commands/cloud_trash_worker.h"

#include "storage/operation_context.h"
#include "window/file_commands/missing_item.h"

namespace cvn {

CloudTrashWorker::CloudTrashWorker(PaneId pane, const Location& cloud, const QStringList& paths,
                                   CloudTrashOperation operation, ProviderFactory providers, QObject* parent)
    : ProviderJob(QStringLiteral("Trash operation failed"), parent),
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
    open_provider(providers_, cloud_);
    const OperationContext context = OperationContext::watching(cancel_flag());
    for (const QString& path : paths_) {
        // Checked before each path, so a cancel between two entries leaves the earlier ones done
        // and the later ones untouched.
        context.throw_if_cancelled();
        // Both calls answer whether the entry was there.
        const bool found = operation_ == CloudTrashOperation::restore ? provider().restore_from_trash(path, context)
                                                                      : provider().delete_item(path, context);
        require_found(found, path);
    }
}

}  // namespace cvn
