#include "window/panes/listing_rows.h"

#include "cvn/listing_order.h"
#include "cvn/ui/draggable_table_widget.h"
#include "cvn/ui/pane_name_cell.h"
#include "window/panes/pane_rows.h"

#include <QTableWidgetItem>

#include <algorithm>
#include <utility>
#include <vector>

namespace cvn {
namespace {

// Rows inserted at one place in one go at most: the clock is read between.
constexpr qsizetype ROW_CHUNK = 256;

bool is_folder(const ProviderItem& item)
{
    return item.is_dir || item.is_bucket;
}

// The rows in the listing order, equal ones in the order given.
QList<ProviderItem> in_listing_order(const QList<ProviderItem>& rows, QStringList& keys)
{
    std::vector<std::pair<QString, qsizetype>> order;
    order.reserve(std::size_t(rows.size()));
    for (qsizetype i = 0; i < rows.size(); ++i)
        order.emplace_back(listing_name_key(rows[i].name), i);
    std::stable_sort(order.begin(), order.end(), [&](const auto& a, const auto& b) {
        return listed_before(is_folder(rows[a.second]), a.first, is_folder(rows[b.second]), b.first);
    });
    QList<ProviderItem> sorted;
    sorted.reserve(rows.size());
    keys.reserve(rows.size());
    for (auto& [key, index] : order) {
        sorted.append(rows[index]);
        keys.append(std::move(key));
    }
    return sorted;
}

}  // namespace

ListingRows::ListingRows(ui::DraggableTableWidget* table, RowCells cells, CurrentRequest current, QObject* parent)
    : QObject(parent)
    , table_(table)
    , cells_(std::move(cells))
    , current_(std::move(current))
{
    next_slice_.setSingleShot(true);
    next_slice_.setInterval(0);
    connect(&next_slice_, &QTimer::timeout, this, &ListingRows::run);
}

void ListingRows::begin(qint64 request_id)
{
    request_id_ = request_id;
    next_slice_.stop();
    std::deque<Step> dropped;
    dropped.swap(steps_);
    awaiting_times_.clear();
    had_pages_ = false;
    // A search's batches waiting here hold its worker back until they are let go.
    for (Step& step : dropped) {
        if (step.taken_in)
            step.taken_in();
    }
}

void ListingRows::add_page(const QList<ProviderItem>& rows)
{
    had_pages_ = true;
    Step step;
    step.rows = in_listing_order(rows, step.keys);
    queue(std::move(step));
}

void ListingRows::append(const QList<ProviderItem>& rows, std::function<void()> taken_in)
{
    Step step;
    step.rows = rows;
    step.taken_in = std::move(taken_in);
    queue(std::move(step));
}

void ListingRows::add_times(const QList<RowTimes>& times)
{
    Step step;
    step.times = times;
    queue(std::move(step));
}

void ListingRows::finish(const QList<ProviderItem>& items, std::function<void()> done)
{
    Step step;
    if (!had_pages_)
        step.rows = items;
    step.done = std::move(done);
    queue(std::move(step));
}

void ListingRows::queue(Step step)
{
    steps_.push_back(std::move(step));
    // Behind a slice already waiting it waits too; otherwise as much goes in
    // now as one slice allows.
    if (!next_slice_.isActive())
        run();
}

void ListingRows::run()
{
    if (current_() != request_id_) {
        begin(0);
        return;
    }
    QElapsedTimer clock;
    clock.start();
    while (!steps_.empty() && clock.elapsed() < FILL_SLICE.count()) {
        Step& step = steps_.front();
        if (!add_rows(step, clock))
            break;
        apply_times(step.times);
        const std::function<void()> taken_in = std::move(step.taken_in);
        const std::function<void()> done = std::move(step.done);
        steps_.pop_front();
        if (taken_in)
            taken_in();
        if (done) {
            awaiting_times_.clear();
            done();
        }
    }
    if (!steps_.empty())
        next_slice_.start();
}

bool ListingRows::add_rows(Step& step, const QElapsedTimer& clock)
{
    const bool in_order = !step.keys.isEmpty();
    while (step.next < step.rows.size()) {
        if (clock.elapsed() >= FILL_SLICE.count())
            return false;
        const qsizetype left = std::min(ROW_CHUNK, step.rows.size() - step.next);
        if (!in_order) {
            insert_rows(table_->rowCount(), step, left, false);
            continue;
        }
        // The rows after this one that go to the same place go with it.
        const int at = place_of(step, step.next, step.low);
        qsizetype count = 1;
        while (count < left && place_of(step, step.next + count, at) == at)
            ++count;
        insert_rows(at, step, count, true);
        step.low = at + int(count);
    }
    return true;
}

void ListingRows::insert_rows(int at, Step& step, qsizetype count, bool awaits_times)
{
    table_->setEmptyMessage({});
    table_->model()->insertRows(at, int(count));
    for (qsizetype i = 0; i < count; ++i) {
        const ProviderItem& item = step.rows[step.next + i];
        cells_(at + int(i), item);
        if (awaits_times)
            awaiting_times_.insert(item.path, QPersistentModelIndex(table_->model()->index(at + int(i), NAME_COLUMN)));
    }
    step.next += count;
}

// A binary search: the rows of the table are in the listing order while a
// listing comes in, since the table's own sorting is off until it ends.
int ListingRows::place_of(const Step& step, qsizetype row, int low) const
{
    const bool folder = is_folder(step.rows[row]);
    const QString& key = step.keys[row];
    int high = table_->rowCount();
    while (low < high) {
        const int middle = low + (high - low) / 2;
        const ui::PaneNameCell* cell = ui::PaneNameCell::of(table_->item(middle, NAME_COLUMN));
        if (!cell || listed_before(folder, key, cell->is_folder(), cell->sort_key()))
            high = middle;
        else
            low = middle + 1;
    }
    return low;
}

void ListingRows::apply_times(const QList<RowTimes>& times)
{
    const auto set_text = [this](int row, int column, const QString& text) {
        const QString shown = shown_time(text);
        const QTableWidgetItem* cell = table_->item(row, column);
        // A new cell rather than setText: the table finds a changed cell by
        // a search once rows were inserted above it.
        if (!cell || cell->text() != shown)
            table_->setItem(row, column, new QTableWidgetItem(shown));
    };
    for (const RowTimes& times_of_row : times) {
        const auto found = awaiting_times_.constFind(times_of_row.path);
        if (found == awaiting_times_.cend())
            continue;
        const int row = found->row();
        awaiting_times_.erase(found);
        if (row < 0)
            continue;
        set_text(row, CREATED_COLUMN, times_of_row.created);
        set_text(row, MODIFIED_COLUMN, times_of_row.modified);
    }
}

}  // namespace cvn
