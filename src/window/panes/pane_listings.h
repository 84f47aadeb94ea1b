// The listings of the two panes. Each runs on a ListingWorker of its own,
// held by request id until its thread has finished; its result goes to the
// window whatever it is, while pages and times that arrive are shown only
// while their request and folder are still the pane's current ones. A text
// kept for a request replaces that listing's item count. GUI thread only.
#pragma once

#include "cvn/pane_id.h"
#include "cvn/ui/theme.h"
#include "storage/listing_sink.h"
#include "storage/storage_provider.h"

#include <QList>
#include <QMap>
#include <QObject>
#include <QString>
#include <QVariant>

#include <array>
#include <chrono>
#include <functional>

namespace cvn {

class ExplorerPane;
class ListingRows;
class ListingWorker;
class ProviderFactory;

// A status text that replaces a listing's item count.
struct ListingNotice {
    QString text;
    ui::StatusKind kind = ui::StatusKind::success;
};

// What the listings need of the window they belong to.
struct PaneListingsHooks {
    std::function<ExplorerPane&(PaneId pane)> pane;
    // Fills the cells of `row`, just inserted in the pane's table, from `item`.
    std::function<void(PaneId pane, int row, const ProviderItem& item)> fill_row;
    // Every worker's result, current or stale; the window applies the rule.
    std::function<void(PaneId pane, const QString& path, qint64 request_id, bool ok, const QVariant& result)> done;
    // A listing's own status text; a held message stays in front of it.
    // A listing's own text for `pane`, as ListingDisplayHooks::show_listing_status.
    std::function<void(PaneId pane, const QString& text, ui::StatusKind kind)> show_status;
    // Whether the window is going: nothing it lists is shown any more.
    std::function<bool()> closing;
    // The pane waits for a new request: its searches of older ones stop.
    std::function<void(PaneId pane)> superseded;
};

class PaneListings : public QObject {
    Q_OBJECT

public:
    // Both panes must exist: their tables are filled from here on. A listing
    // that runs `slow_notice` without a page says it is still waiting.
    PaneListings(const ProviderFactory& providers, std::chrono::milliseconds slow_notice, PaneListingsHooks hooks,
                 QObject* parent = nullptr);

    // The window-wide request counter, raised by one before every use, so
    // request ids start at 1.
    qint64 next_request_id() { return ++request_id_; }
    // The pane now waits for a new request: rows queued for the last one are
    // dropped and its older listings and searches stopped. The new id.
    qint64 begin(PaneId pane);
    // Lists the pane's folder for the request it waits for; `label` names
    // the folder in the slow notice.
    void start(PaneId pane, const QString& label);
    // Listings of the pane that no result is waited for any more end early.
    void cancel_superseded(PaneId pane);

    // A page of a listing read in steps, and times learnt later for its rows.
    void rows_arrived(PaneId pane, const QString& path, qint64 request_id, const QList<ProviderItem>& rows);
    void times_arrived(PaneId pane, const QString& path, qint64 request_id, const QList<RowTimes>& times);

    // The next listing of `request_id` ends with `notice` in place of its count.
    void keep_notice(qint64 request_id, const ListingNotice& notice) { notices_.insert(request_id, notice); }
    // The notice kept for `request_id`, once; an empty one when none was.
    ListingNotice take_notice(qint64 request_id) { return notices_.take(request_id); }

    ListingRows& rows(PaneId pane) const;
    // Whether everything the pane's listing delivered is in its table.
    bool rows_applied(PaneId pane) const;
    // The running listings, by request id.
    const QMap<qint64, ListingWorker*>& workers() const { return workers_; }

private:
    // Says so while `request_id` is still the pane's and nothing came yet.
    void note_slow(PaneId pane, qint64 request_id, const QString& label);

    const ProviderFactory& providers_;
    const std::chrono::milliseconds slow_notice_;
    const PaneListingsHooks hooks_;
    qint64 request_id_ = 0;
    QMap<qint64, ListingWorker*> workers_;
    QMap<qint64, ListingNotice> notices_;
    // Children of this object, one per pane.
    std::array<ListingRows*, 2> rows_{};
};

}  // namespace cvn
