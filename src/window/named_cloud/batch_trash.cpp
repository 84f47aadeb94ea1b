/*
 * Walks the connections one by one, opens a provider for each writable one, works out its Trash
 * roots and restores or deletes what each root lists. Two levels of `attempt` decide how far a
 * failure reaches: the inner one loses a single item, the outer one the rest of that connection.
 * Both add to one error list, which is thrown as a single error after the last connection.
 */
#include "window/named_cloud/batch_trash.h"

#include "cvn/errors.h"
#include "cvn/provider_paths.h"
#include "storage/connections/cloud_write_error.h"
#include "storage/connections/connection_store.h"
#include "storage/object_place.h"
#include "storage/storage_provider.h"
#include "window/named_cloud/cloud_action_worker.h"
#include "window/named_cloud/cloud_failure_text.h"
#include "window/named_cloud/connection_trash_path.h"


#include <functional>
#include <memory>

namespace cvn {
namespace {

struct TrashRoot {
    // The root as the connection's provider names it.
    QString path;
    // The same place told apart from the connection's view: endpoint, bucket and key in separate
    // fields. An all-buckets connection has the bucket inside `path`, a single-bucket one does
    // not, so paths could not be compared between them.
    ObjectPlace identity;
};

bool takes_writes(const ConnectionEntry& entry)
{
    // An access mode that is absent or has any other value counts as read-only.
    return !entry.disconnected && entry.value(QStringLiteral("access_mode")) == QLatin1String("read_write");
}

QList<TrashRoot> trash_roots(const ConnectionEntry& entry, StorageProvider& provider, const OperationContext& context)
{
    const QString endpoint = normalised_endpoint(entry.value(QStringLiteral("endpoint")));
    const QString trash = QString::fromLatin1(CONNECTION_TRASH_FOLDER);
    if (entry.value(QStringLiteral("all_buckets")) != QLatin1String("true")) {
        return {{trash,
                 {endpoint, entry.value(QStringLiteral("bucket")),
                  join_provider_path({entry.value(QStringLiteral("prefix")), trash})}}};
    }
    QList<TrashRoot> roots;
    // For a connection to all buckets the empty path lists the buckets, and each gets its own
    // root.
    for (const ProviderItem& bucket : provider.list({}, context)) {
        if (bucket.is_dir)
            roots.append({join_provider_path({bucket.name, trash}), {endpoint, bucket.name, trash}});
    }
    return roots;
}

// Runs `step`; a failure other than a cancel adds "<name>: <message>" to
// `errors` and is false. A cancel ends the whole run.
bool attempt(const QString& name, QStringList& errors, const OperationContext& context,
             const std::function<void()>& step)
{
    try {
        step();
        return true;
    } catch (const CancelledError&) {
        // Must come before the catch-all, which would otherwise record the cancel as a failure and
        // let the run go on.
        throw;
    } catch (...) {
        // A request the cancel cut short fails as the transport saw it.
        if (context.is_cancelled())
            throw CancelledError(QString::fromUtf8(CloudActionWorker::CANCELLED_TEXT));
        errors.append(name + QStringLiteral(": ") + cloud_failure_text(std::current_exception()));
        return false;
    }
}

// Closes the provider however the connection's part of the run ends.
struct ClosedAtEnd {
    StorageProvider& provider;
    ~ClosedAtEnd()
    {
        // An exception leaving a destructor would end the program.
        try {
            provider.close();
        } catch (...) {
            // Closing only drops a client.
        }
    }
};

}  // namespace

QString connection_display_name(const ConnectionEntry& entry)
{
    const QString name = entry.name();
    return name.isEmpty() ? entry.id : name;
}

void batch_trash(ConnectionStore& store, const QList<ConnectionEntry>& entries, BatchTrashOperation operation,
                 ProgressReporter& report)
{
    const OperationContext context = report.context();
    const bool restore = operation == BatchTrashOperation::restore;
    const QString verb = restore ? QStringLiteral("Restoring") : QStringLiteral("Permanently deleting");
    QList<ObjectPlace> handled;
    QStringList errors;
    int count = 0;

    for (const ConnectionEntry& entry : entries) {
        const QString name = connection_display_name(entry);
        if (!takes_writes(entry)) {
            // This line counts as an error too, so a run with a skipped connection ends in
            // CloudWriteError even if every item succeeded.
            errors.append(name + QStringLiteral(": disconnected or read-only; skipped."));
            continue;
        }
        attempt(name, errors, context, [&] {
            const std::unique_ptr<StorageProvider> provider = store.provider(entry.id);
            // Declared after `provider`, so it is destroyed first and closes an object that still
            // exists.
            const ClosedAtEnd closing{*provider};
            for (const TrashRoot& root : trash_roots(entry, *provider, context)) {
                if (handled.contains(root.identity))
                    continue;
                handled.append(root.identity);
                for (const ProviderItem& item : provider->list(root.path, context)) {
                    const QString target = join_provider_path({root.path, item.name});
                    report(name + QStringLiteral(": ") + verb + QStringLiteral(" “") + target + QStringLiteral("”"));
                    // A success adds 1 and a recorded failure 0.
                    count += attempt(name, errors, context, [&] {
                        if (!restore) {
                            provider->permanently_delete(target, context);
                            return;
                        }
                        // A false result becomes an exception so that `attempt` records it like
                        // any other failure.
                        if (!provider->restore_from_trash(target, context))
                            throw CloudWriteError(QStringLiteral("Not found: “%1”.").arg(item.name));
                    });
                }
            }
        });
    }
    // Reported before the throw, so the count is sent either way. With three items and one failure
    // it is 2, and the error then carries that count and one line.
    report(QStringLiteral("%1 Trash item(s) processed.").arg(count));
    if (!errors.isEmpty())
        throw CloudWriteError(QStringLiteral("%1 Trash item(s) processed; some items remain.").arg(count)
                              + QLatin1Char('\n') + errors.join(QLatin1Char('\n')));
}

}  // namespace cvn
