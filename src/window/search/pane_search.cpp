/*
 * Drives one pane's search from the keystroke to the closing status. text_changed() stops what
 * runs and arms the timer; start() takes a new request id, empties the table and starts a worker,
 * whose batches go through result_found() and whose end goes through done() to show_end() or
 * show_failure(). Late results are told apart by the pane's request id, which a newer request
 * raises, and by stopped_through_, which stop() sets. A cancelled worker stays in workers_ until
 * its thread has finished, so several can be there at once.
 */
#include "window/search/pane_search.h"

#include "cvn/ui/draggable_table_widget.h"
#include "window/panes/explorer_pane.h"
#include "window/panes/listing_rows.h"
#include "window/panes/listing_worker.h"
#include "window/search/search_worker.h"

#include <QLineEdit>

namespace cvn {
namespace {

const QString WAITING_STATUS = QStringLiteral("Waiting to search…");
const QString SEARCHING_STATUS = QStringLiteral("Searching %1 for ‘%2’…");
const QString BACKUP_SOURCE = QStringLiteral("local offline backup (may be incomplete)");
const QString STREAMING_STATUS = QStringLiteral("Searching entire local drive… %1 result(s) found");
const QString FAILED_STATUS = QStringLiteral("Drive search failed");
const QString FAILED_TITLE = QStringLiteral("Search Error");
const QString SEARCH_FALLBACK_STATUS =
    QStringLiteral("Halvorn connection failed during search. Showing local offline backup; it may be incomplete.");
const QString NO_MATCH_MESSAGE = QStringLiteral("No matching item");
const QString BACKUP_END_STATUS = QStringLiteral("%1 cached result(s) in local offline backup (may be incomplete)");
const QString END_STATUS = QStringLiteral("%1 result(s) across the entire %2 drive");
const QString CUT_STATUS = QStringLiteral(
    "%1 result(s) shown: the search stopped at %2, so the list was cut. Type more of the name to narrow it.");

}  // namespace

PaneSearch::PaneSearch(const ProviderFactory& providers, PaneSearchHooks hooks, QObject* parent)
    : QObject(parent), providers_(providers), hooks_(std::move(hooks))
{
    // Each change of the text stops the timer and starts it anew, so keys at 0, 150 and 300 ms
    // lead to one search, at 700 ms.
    timer_.setSingleShot(true);
    timer_.setInterval(SEARCH_DEBOUNCE);
    connect(&timer_, &QTimer::timeout, this, &PaneSearch::start);
    hooks_.pane().set_search_timer(&timer_);
}

void PaneSearch::text_changed(const QString& text)
{
    // Must come before search_query is cleared: stop() resets the table fill only while that query
    // is not empty.
    stop();
    if (text.trimmed().isEmpty()) {
        hooks_.pane().state().search_query.clear();
        hooks_.list_folder();
        return;
    }
    hooks_.show_status(WAITING_STATUS, ui::StatusKind::success);
    timer_.start();
}

void PaneSearch::start()
{
    ExplorerPane& shown = hooks_.pane();
    const QString query = shown.search_box()->text().trimmed();
    if (query.isEmpty() || hooks_.closing())
        return;
    const qint64 request_id = hooks_.begin_request();
    PaneState& state = shown.state();
    state.search_query = query;

    ui::DraggableTableWidget* table = shown.table();
    // Sorting stays off while batches arrive; show_end() turns it on again.
    table->set_sorting_on(false);
    table->setRowCount(0);
    table->setEmptyMessage({});
    table->setEnabled(true);
    const QString source = hooks_.shows_offline_backup() ? BACKUP_SOURCE : state.provider + QStringLiteral(" drive");
    // Both places are filled in one call, so a "%2" inside the provider's name is not taken for
    // the query's place.
    hooks_.show_status(SEARCHING_STATUS.arg(source, query), ui::StatusKind::success);

    auto* worker = new SearchWorker(shown.id(), state.location, query, request_id, state.path, providers_, this);
    workers_.insert(request_id, worker);
    // The slot holds its own shared pointer to the batch counter, so a batch can still be counted
    // as taken in after the worker has been deleted.
    connect(worker, &SearchWorker::hits_found, this,
            [this, worker, batches = worker->batches()](PaneId, qint64 id, const QList<ProviderItem>& hits) {
                // A stopped search shows no row it sent after the stop.
                if (worker->is_cancelled()) {
                    batches->taken_in();
                    return;
                }
                result_found(id, hits, [batches] { batches->taken_in(); });
            });
    connect(worker, &SearchWorker::ended, this, [this, worker](const JobEnd& end) {
        // A cancel can come after the job has ended but before this slot runs, so the worker's
        // flag is tested as well as the end.
        if (end.cancelled() || worker->is_cancelled())
            return;
        done(worker->query(), worker->request_id(), worker->searched(end), worker->result(end), worker->cut());
    });
    // The worker leaves the map before it is deleted, so stop() and stop_superseded() never reach
    // a deleted one.
    connect(worker, &QThread::finished, this, [this, request_id, worker] {
        workers_.remove(request_id);
        worker->deleteLater();
    });
    worker->start();
}

void PaneSearch::result_found(qint64 request_id, const QList<ProviderItem>& hits, std::function<void()> taken_in)
{
    const ExplorerPane& shown = hooks_.pane();
    // The second test covers a stop that no new request followed: after stop() at request 7 the
    // pane's id is still 7, and only stopped_through_ == 7 drops that search's hits.
    if (request_id != shown.request_id() || request_id <= stopped_through_ || hooks_.closing()) {
        if (taken_in)
            taken_in();
        return;
    }
    // The pane may have gone on to another request by the time this callback runs. The batch is
    // reported as taken in regardless, but the status is written only for the same request.
    hooks_.rows().append(hits, [this, request_id, taken_in = std::move(taken_in)] {
        if (taken_in)
            taken_in();
        const ExplorerPane& now = hooks_.pane();
        if (now.request_id() == request_id)
            hooks_.show_status(STREAMING_STATUS.arg(now.table()->rowCount()), ui::StatusKind::success);
    });
}

void PaneSearch::done(const QString& query, qint64 request_id, bool ok, const QVariant& result, bool cut)
{
    ExplorerPane& shown = hooks_.pane();
    if (request_id != shown.request_id() || shown.search_box()->text().trimmed() != query || hooks_.closing())
        return;
    shown.table()->setEnabled(true);
    if (!ok) {
        show_failure(result.value<ListingFailure>());
        return;
    }
    // A list is a cloud search's; a local one's rows came in batches already.
    const bool listed = result.metaType() == QMetaType::fromType<QList<ProviderItem>>();
    const QList<ProviderItem> items = listed ? result.value<QList<ProviderItem>>() : QList<ProviderItem>();
    // A local search passes an empty list here, so the final count is read from the table, and
    // only when the callback runs.
    hooks_.rows().finish(items, [this, cut] { show_end(hooks_.pane().table()->rowCount(), cut); });
}

void PaneSearch::show_failure(const ListingFailure& failure)
{
    ExplorerPane& shown = hooks_.pane();
    if (failure.is(ListingFailure::Kind::cancelled))
        return;
    // The order matters: fall_back_offline() acts as well as answers, so it is reached only for an
    // offline failure in the right pane. If it returns false, the failure is reported below like
    // any other.
    if (failure.is(ListingFailure::Kind::offline) && shown.id() == PaneId::Right && hooks_.fall_back_offline(failure, SEARCH_FALLBACK_STATUS)) {
        shown.clear_search_box();
        shown.state().search_query.clear();
        hooks_.show_status(SEARCH_FALLBACK_STATUS, ui::StatusKind::warning);
        return;
    }
    // The pane stays in search mode, with no row of the failed search.
    hooks_.rows().begin(shown.request_id());
    // A local search may have put rows in the table before it failed.
    shown.table()->setRowCount(0);
    hooks_.show_status(FAILED_STATUS, ui::StatusKind::failure);
    hooks_.warn(FAILED_TITLE, failure.message);
}

void PaneSearch::show_end(qsizetype count, bool cut)
{
    ui::DraggableTableWidget* table = hooks_.pane().table();
    table->set_sorting_on(true);
    table->setEmptyMessage(count == 0 ? NO_MATCH_MESSAGE : QString());
    // A cut list is reported first, even for the offline backup, since only that text tells the
    // user to narrow the query.
    if (cut)
        hooks_.show_status(CUT_STATUS.arg(count).arg(SEARCH_HIT_CAP), ui::StatusKind::warning);
    else if (hooks_.shows_offline_backup())
        hooks_.show_status(BACKUP_END_STATUS.arg(count), ui::StatusKind::warning);
    else
        hooks_.show_status(END_STATUS.arg(count).arg(drive_kind()), ui::StatusKind::success);
}

QString PaneSearch::drive_kind() const
{
    return hooks_.pane().state().location.is_local() ? QStringLiteral("local") : QStringLiteral("cloud");
}

void PaneSearch::refresh_or_search()
{
    if (hooks_.pane().search_box()->text().trimmed().isEmpty())
        hooks_.refresh_folder();
    else
        start();
}

void PaneSearch::stop()
{
    timer_.stop();
    for (SearchWorker* worker : std::as_const(workers_))
        worker->cancel();
    // Hits sent before the stop but not yet in the table never show: the
    // rows stay as the stop found them.
    ExplorerPane& shown = hooks_.pane();
    // Request ids rise, so this one number covers the current request and all before it, while the
    // next search passes.
    stopped_through_ = shown.request_id();
    // The fill is shared with folder listings, so it is reset only while the pane shows a search;
    // otherwise a stop would break into a listing.
    if (!shown.state().search_query.isEmpty())
        hooks_.rows().begin(shown.request_id());
}

// Unlike stop(), this spares the current request's worker and the timer. stopped_through_ needs no
// change, as result_found() already drops ids other than the pane's.
void PaneSearch::stop_superseded()
{
    const qint64 current = hooks_.pane().request_id();
    for (SearchWorker* worker : std::as_const(workers_)) {
        if (worker->request_id() != current)
            worker->cancel();
    }
}

void PaneSearch::leave()
{
    // Goes first because stop() still needs search_query to see that a search is shown.
    stop();
    ExplorerPane& shown = hooks_.pane();
    shown.state().search_query.clear();
    shown.clear_search_box();
}

}  // namespace cvn
