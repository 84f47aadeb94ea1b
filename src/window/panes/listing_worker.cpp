/*
 * Lists one pane folder on a worker thread and turns whatever went wrong into one kind of
 * ListingFailure. work() runs list_folder(), which opens the provider, lets
 * refusal_before_listing() object and only then lists, leaving either refusal_ or items_ behind.
 * Meanwhile the provider can report through the sink, and rows_found() and times_found() pass
 * those batches on as signals. result() is for the time after the job's end: it merges the failure
 * in JobEnd with the stored refusal.
 */
#include "window/panes/listing_worker.h"

#include "cvn/location_ids.h"
#include "storage/connections/safe_error.h"

#include <QFileInfo>

namespace cvn {

ListingWorker::ListingWorker(PaneId pane, const Location& location, const QString& path,
                             qint64 request_id, bool must_exist, ProviderFactory providers, QObject* parent)
    : ProviderJob(QStringLiteral("Listing failed"), parent),
      pane_(pane),
      location_(location),
      path_(path),
      request_id_(request_id),
      must_exist_(must_exist),
      providers_(std::move(providers))
{
}

ListingFailure listing_failure(const JobEnd& end, const Location& location, bool cancelled)
{
    ListingFailure::Kind kind = ListingFailure::Kind::message;
    // A cancel is tested before the transport failure, so a connection that breaks while the
    // listing is being cancelled is not shown as offline.
    if (cancelled || end.cancelled())
        kind = ListingFailure::Kind::cancelled;
    else if (location.is_cloud() && end.kind() == JobErrorKind::connection)
        kind = ListingFailure::Kind::offline;
    return ListingFailure{kind, end.message(), {}};
}

// A named connection never shows a raw service text.
std::optional<ListingFailure> connection_refusal(const Location& location, const Job& job,
                                                 const std::function<void()>& call)
{
    if (!is_connection_location_id(location.id())) {
        call();
        return std::nullopt;
    }
    try {
        call();
    } catch (...) {
        // A cancelled call ends in an exception too; rethrowing it keeps the cancel from turning
        // into a connection_error.
        if (job.is_cancelled())
            throw;
        const SafeError safe = safe_error(std::current_exception());
        return ListingFailure{ListingFailure::Kind::connection_error, safe.message, safe.status};
    }
    return std::nullopt;
}

void ListingWorker::work()
{
    OperationContext context = OperationContext::watching(cancel_flag());
    // Must be set before list_folder() runs, since the provider gets its sink from this context.
    context.listing_sink = this;
    // Assigned only when there is a refusal: list_folder() may have stored its own in refusal_,
    // and assigning an empty optional would wipe it.
    if (std::optional<ListingFailure> refusal = connection_refusal(location_, *this, [&] { list_folder(context); }))
        refusal_ = std::move(refusal);
}

void ListingWorker::list_folder(const OperationContext& context)
{
    // Opened here rather than in work(), so that a failure to build the provider also passes
    // through connection_refusal().
    open_provider(providers_, location_);
    refusal_ = refusal_before_listing(provider(), context);
    if (!refusal_)
        items_ = provider().list(path_, context);
}

void ListingWorker::rows_found(const QList<ProviderItem>& rows)
{
    Q_EMIT rows_arrived(pane_, path_, request_id_, rows);
}

void ListingWorker::times_found(const QList<RowTimes>& times)
{
    Q_EMIT times_arrived(pane_, path_, request_id_, times);
}

QVariant ListingWorker::result(const JobEnd& end) const
{
    // The cancel flag counts only when the job failed; a cancel that comes after a finished
    // listing leaves its rows valid.
    if (!end.succeeded())
        return QVariant::fromValue(listing_failure(end, location_, is_cancelled()));
    if (refusal_)
        return QVariant::fromValue(*refusal_);
    return QVariant::fromValue(items_);
}

// A missing subfolder of an existing local root is no refusal: the local
// provider lists it as empty.
std::optional<ListingFailure> ListingWorker::refusal_before_listing(StorageProvider& provider,
                                                                   const OperationContext& context) const
{
    if (location_.is_local() && !QFileInfo(location_.root()).isDir())
        return ListingFailure{ListingFailure::Kind::unavailable,
                              QString::fromLatin1(UNAVAILABLE_MESSAGE).arg(location_.root()), {}};
    // The order of the tests spares other listings the extra exists() call.
    if (location_.is_cloud() && must_exist_ && !provider.exists(path_, context))
        return ListingFailure{ListingFailure::Kind::missing_saved_folder,
                              QString::fromLatin1(MISSING_SAVED_FOLDER_MESSAGE), {}};
    return std::nullopt;
}

void register_listing_types()
{
    qRegisterMetaType<PaneId>();
    qRegisterMetaType<ProviderItem>();
    qRegisterMetaType<QList<ProviderItem>>();
    qRegisterMetaType<ListingFailure>();
    qRegisterMetaType<RowTimes>();
    qRegisterMetaType<QList<RowTimes>>();
}

}  // namespace cvn
