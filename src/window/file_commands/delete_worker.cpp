/*
 * Moves a list of paths to the Trash one by one through a provider opened at the start, reporting
 * progress only after a path is known to have been found.
 */
#include "window/file_commands/delete_worker.h"

#include "storage/operation_context.h"
#include "window/file_commands/missing_item.h"

namespace cvn {

DeleteWorker::DeleteWorker(PaneId pane, const Location& location, const QStringList& paths,
                           ProviderFactory providers, QObject* parent)
    : ProviderJob(QStringLiteral("Trash operation failed"), parent),
      pane_(pane),
      location_(location),
      paths_(paths),
      providers_(std::move(providers))
{
}

void DeleteWorker::work()
{
    open_provider(providers_, location_);
    const OperationContext context = OperationContext::watching(cancel_flag());
    const qsizetype count = paths_.size();
    for (qsizetype i = 0; i < count; ++i) {
        const QString& path = paths_.at(i);
        context.throw_if_cancelled();
        require_found(provider().trash(path, context), path);
        // Multiplying before dividing keeps the fraction: three paths report 33, 66 and 100. An
        // empty list never reaches the division.
        Q_EMIT progress(int((i + 1) * 100 / count), path.section(u'/', -1, -1, QString::SectionSkipEmpty));
    }
}

}  // namespace cvn
