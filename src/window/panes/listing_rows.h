// How one pane table takes in a listing without freezing the window: rows go
// in at most FILL_SLICE of work per turn of the event loop. Pages of a listing
// read in steps go to their places in the listing order as they come, and
// times learnt later go to their rows' cells. Everything queued belongs to one
// listing: begin() for the next drops it. GUI thread only.
#pragma once

#include "storage/listing_sink.h"
#include "storage/storage_provider.h"

#include <QElapsedTimer>
#include <QHash>
#include <QList>
#include <QObject>
#include <QPersistentModelIndex>
#include <QString>
#include <QStringList>
#include <QTimer>

#include <chrono>
#include <deque>
#include <functional>

namespace cvn {

namespace ui {
class DraggableTableWidget;
}

// The longest the table is filled for before the event loop runs again.
inline constexpr std::chrono::milliseconds FILL_SLICE{25};

class ListingRows : public QObject {
public:
    // Fills the cells of `row`, just inserted, from `item`.
    using RowCells = std::function<void(int row, const ProviderItem& item)>;
    // The request whose rows the table shows now.
    using CurrentRequest = std::function<qint64()>;

    ListingRows(ui::DraggableTableWidget* table, RowCells cells, CurrentRequest current, QObject* parent = nullptr);

    // A new listing, `request_id`, of the table, which has just been emptied:
    // what was queued for the last one is dropped. So is everything queued
    // once the table shows another request.
    void begin(qint64 request_id);
    // Whether rows of this listing came as pages.
    bool had_pages() const { return had_pages_; }
    // Whether everything queued is in the table.
    bool idle() const { return steps_.empty(); }

    // A page's rows, each to go where the listing order puts it among the
    // rows already shown (folders first, then by name key, earlier pages
    // first among equals); the table's own sorting must be off.
    void add_page(const QList<ProviderItem>& rows);
    // Hits of a search, appended in the order given (the table's sorting is
    // off until the search ends). `taken_in` runs once they are all in the
    // table, or once they are dropped because another request began.
    void append(const QList<ProviderItem>& rows, std::function<void()> taken_in);
    // Times for rows of the pages; a row whose text is already right is left alone.
    void add_times(const QList<RowTimes>& times);
    // The end of the listing: when no page came, `items` are added in the
    // order given; then `done` runs, once every row and time is in.
    void finish(const QList<ProviderItem>& items, std::function<void()> done);

private:
    struct Step {
        // A page's rows in the listing order, with their name keys, each
        // going to its place; or a whole result (no keys), appended.
        QList<ProviderItem> rows;
        QStringList keys;
        qsizetype next = 0;  // the first row not in the table yet
        int low = 0;         // a page: the first place its next row may go
        QList<RowTimes> times;
        std::function<void()> taken_in;
        std::function<void()> done;
    };

    void queue(Step step);
    void run();
    // Adds a slice of the step's rows; true when none is left.
    bool add_rows(Step& step, const QElapsedTimer& clock);
    // Inserts `count` rows of the step, from its next, at row `at`.
    void insert_rows(int at, Step& step, qsizetype count, bool awaits_times);
    // The first row of the table, from `low` on, that the step's row `row` comes before.
    int place_of(const Step& step, qsizetype row, int low) const;
    void apply_times(const QList<RowTimes>& times);

    ui::DraggableTableWidget* const table_;
    const RowCells cells_;
    const CurrentRequest current_;
    qint64 request_id_ = 0;
    std::deque<Step> steps_;
    bool had_pages_ = false;
    // The first cell of each page row whose times may still come, by path.
    QHash<QString, QPersistentModelIndex> awaiting_times_;
    QTimer next_slice_;
};

}  // namespace cvn
