// One pane's search: the pause after the last keystroke, the workers of its
// searches, and which of their results the pane still shows: only those of
// its current request while its box still holds their query. Hits go into
// the table through the pane's ListingRows, as a listing's rows do, and the
// table stays usable while more arrive. GUI thread only.
#pragma once

#include "cvn/pane_id.h"
#include "cvn/ui/theme.h"
#include "storage/storage_provider.h"

#include <QList>
#include <QMap>
#include <QObject>
#include <QString>
#include <QTimer>
#include <QVariant>

#include <chrono>
#include <functional>

namespace cvn {

class ExplorerPane;
class ListingRows;
class ProviderFactory;
class SearchWorker;
struct ListingFailure;

// A search starts this long after the last change of the box's text.
inline constexpr std::chrono::milliseconds SEARCH_DEBOUNCE{400};

// What a pane's search needs of the window it belongs to.
struct PaneSearchHooks {
    std::function<ExplorerPane&()> pane;
    // The pane's table fill, shared with its listings.
    std::function<ListingRows&()> rows;
    // Raises the window's request counter for the pane, as a listing does
    // (older listings and searches of the pane stop); the new id.
    std::function<qint64()> begin_request;
    // Lists the pane's folder again (refresh_pane).
    std::function<void()> list_folder;
    // What Refresh does without a query.
    std::function<void()> refresh_folder;
    // The pane's own status text, as a listing's.
    std::function<void(const QString& text, ui::StatusKind kind)> show_status;
    std::function<bool()> shows_offline_backup;
    // The right pane's offline fallback at its folder after `failure`, the
    // backup's listing keeping `notice` as its status: whether the backup
    // took over.
    std::function<bool(const ListingFailure& failure, const QString& notice)> fall_back_offline;
    std::function<void(const QString& title, const QString& text)> warn;
    // Whether the window is going: nothing starts, no result is shown.
    std::function<bool()> closing;
};

class PaneSearch : public QObject {
    Q_OBJECT

public:
    // The pane's debounce timer is registered with the pane, which the
    // shut-down stops.
    PaneSearch(const ProviderFactory& providers, PaneSearchHooks hooks, QObject* parent = nullptr);

    // The box's textChanged: stops the pane's searches; an empty query lists
    // the folder at once, any other starts a search after SEARCH_DEBOUNCE.
    void text_changed(const QString& text);
    // Searches for the box's current text; nothing for an empty one.
    void start();
    // A batch of a local search's hits; `taken_in` runs once they are in
    // the table or dropped.
    void result_found(qint64 request_id, const QList<ProviderItem>& hits, std::function<void()> taken_in = {});
    // A search's end (never a cancelled one); `cut`: it stopped at SEARCH_HIT_CAP.
    void done(const QString& query, qint64 request_id, bool ok, const QVariant& result, bool cut = false);
    // The Refresh button: repeats the search while the box holds text.
    void refresh_or_search();

    // Every running search of the pane stops, a pending one never starts,
    // and hits of the stopped ones not yet in the table never show.
    void stop();
    // Searches of requests the pane no longer waits for stop.
    void stop_superseded();
    // Out of search mode without a relisting: stopped, query and box emptied.
    void leave();

    // The running searches, by request id, each until its thread has ended.
    const QMap<qint64, SearchWorker*>& workers() const { return workers_; }
    const QTimer& timer() const { return timer_; }

private:
    void show_end(qsizetype count, bool cut);
    void show_failure(const ListingFailure& failure);
    // "local" or "cloud", as the status texts name the drive.
    QString drive_kind() const;

    const ProviderFactory& providers_;
    const PaneSearchHooks hooks_;
    QTimer timer_;
    QMap<qint64, SearchWorker*> workers_;
    qint64 stopped_through_ = 0;  // the last request stopped: its hits still on their way are dropped
};

}  // namespace cvn
