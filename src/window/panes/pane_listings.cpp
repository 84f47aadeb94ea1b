/*
 * Runs the folder listings of both panes and feeds what they deliver into the tables. begin()
 * gives a pane a new request id and stops the older work, then start() launches a worker for the
 * id the pane holds, so begin() has to come first. Pages and times pass a currency check on their
 * way to the pane's ListingRows, while a worker's end goes to hooks_.done unfiltered.
 */
#include "window/panes/pane_listings.h"

#include "cvn/ui/draggable_table_widget.h"
#include "window/panes/explorer_pane.h"
#include "window/panes/listing_rows.h"
#include "window/panes/listing_worker.h"

#include <QTimer>

namespace cvn {
namespace {

std::size_t slot_of(PaneId pane)
{
    return pane == PaneId::Left ? 0 : 1;
}

}  // namespace

PaneListings::PaneListings(const ProviderFactory& providers, std::chrono::milliseconds slow_notice,
                           PaneListingsHooks hooks, QObject* parent)
    : QObject(parent), providers_(providers), slow_notice_(slow_notice), hooks_(std::move(hooks))
{
    for (const PaneId id : BOTH_PANES) {
        // The request id is passed as a function, so ListingRows reads the one the pane holds at
        // that moment, not the one from construction.
        rows_[slot_of(id)] = new ListingRows(
            hooks_.pane(id).table(), [this, id](int row, const ProviderItem& item) { hooks_.fill_row(id, row, item); },
            [this, id] { return hooks_.pane(id).request_id(); }, this);
    }
}

qint64 PaneListings::begin(PaneId pane)
{
    const qint64 request_id = next_request_id();
    // The pane must take the new id before cancel_superseded() runs, which spares the worker whose
    // id the pane holds. If the pane moves from 4 to 5, worker 4 is cancelled, while the other
    // pane's worker 3 runs on.
    hooks_.pane(pane).await(request_id);
    rows(pane).begin(request_id);
    cancel_superseded(pane);
    hooks_.superseded(pane);
    return request_id;
}

void PaneListings::start(PaneId pane, const QString& label)
{
    const ExplorerPane& shown = hooks_.pane(pane);
    const PaneState& state = shown.state();
    const qint64 request_id = shown.request_id();
    auto* worker = new ListingWorker(pane, state.location, state.path, request_id,
                                     shown.must_find_folder(), providers_, this);
    workers_.insert(request_id, worker);
    // With this object as context, the handler runs on its thread although the worker signals from
    // another.
    connect(worker, &ListingWorker::ended, this, [this, worker](const JobEnd& end) {
        hooks_.done(worker->pane(), worker->path(), worker->request_id(), worker->listed(end), worker->result(end));
    });
    connect(worker, &ListingWorker::rows_arrived, this, &PaneListings::rows_arrived);
    connect(worker, &ListingWorker::times_arrived, this, &PaneListings::times_arrived);
    // The worker is let go only once its thread has finished, because destroying a running QThread
    // aborts the program.
    connect(worker, &QThread::finished, this, [this, request_id, worker] {
        workers_.remove(request_id);
        worker->deleteLater();
    });
    worker->start();
    // The timer is not stopped when the listing ends; note_slow() checks whether the notice still
    // applies.
    QTimer::singleShot(slow_notice_, this, [this, pane, request_id, label] { note_slow(pane, request_id, label); });
}

void PaneListings::note_slow(PaneId pane, qint64 request_id, const QString& label)
{
    const ExplorerPane& shown = hooks_.pane(pane);
    // Rows coming in are news enough.
    if (shown.request_id() != request_id || !workers_.contains(request_id) || hooks_.closing()
        || rows(pane).had_pages())
        return;
    const QString waiting = QStringLiteral("Still waiting for %1…").arg(label);
    shown.table()->setEmptyMessage(waiting);
    hooks_.show_status(pane, waiting, ui::StatusKind::warning);
}

// The stale-result rule would drop their results anyway; cancelling them also
// frees the connections a stalled server holds.
void PaneListings::cancel_superseded(PaneId pane)
{
    const qint64 current = hooks_.pane(pane).request_id();
    // cancel() only asks the worker to stop. Its entry leaves workers_ later, in the finished
    // handler, so the map does not change under this loop.
    for (ListingWorker* worker : std::as_const(workers_)) {
        if (worker->pane() == pane && worker->request_id() != current)
            worker->cancel();
    }
}

void PaneListings::rows_arrived(PaneId pane, const QString& path, qint64 request_id,
                                const QList<ProviderItem>& rows)
{
    const ExplorerPane& shown = hooks_.pane(pane);
    // Pages are delivered through the event loop, so one can still arrive after begin() has moved
    // the pane on.
    if (!shown.is_current(request_id, path) || hooks_.closing())
        return;
    // The rows may be looked at while the rest comes.
    shown.table()->setEnabled(true);
    // The parameter hides the method of the same name, hence the explicit this.
    this->rows(pane).add_page(rows);
}

void PaneListings::times_arrived(PaneId pane, const QString& path, qint64 request_id,
                                 const QList<RowTimes>& times)
{
    if (!hooks_.pane(pane).is_current(request_id, path) || hooks_.closing())
        return;
    rows(pane).add_times(times);
}

ListingRows& PaneListings::rows(PaneId pane) const
{
    return *rows_[slot_of(pane)];
}

bool PaneListings::rows_applied(PaneId pane) const
{
    return rows(pane).idle();
}

}  // namespace cvn
