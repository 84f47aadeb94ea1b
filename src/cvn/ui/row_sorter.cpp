/*
 * Sorts a table widget's rows by moving their cells, in time slices that let the event loop run in
 * between. sort() remembers the selection as cell pointers and gets the new order, either at once
 * or from a pool thread. begin_moves() takes that order, move_slice() carries it out, and a zero
 * timer resumes it through run_slice(). finish() restores the selection and emits sorted(), while
 * stop() ends a running sort without that signal.
 */
#include "cvn/ui/row_sorter.h"

#include "cvn/ui/table_sort_order.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QItemSelection>
#include <QItemSelectionModel>
#include <QPointer>
#include <QSignalBlocker>
#include <QTableWidget>
#include <QThreadPool>

#include <algorithm>
#include <optional>
#include <utility>

namespace cvn::ui {
namespace {

// How far along a cycle the cells are asked for early: they lie all over
// memory, and asking ahead lets their reads overlap.
constexpr int PREFETCH_STEPS = 8;
// Moves between two looks at the clock.
constexpr int MOVES_PER_CLOCK_LOOK = 256;

// One cell stands for its row, because its pointer still finds the row after the moves, when the
// old row number no longer does. A row without cells gives null and is not selected again.
const QTableWidgetItem* first_cell(const QTableWidget& table, int row)
{
    for (int column = 0; column < table.columnCount(); ++column) {
        if (const QTableWidgetItem* cell = table.item(row, column))
            return cell;
    }
    return nullptr;
}

bool is_input(QEvent::Type type)
{
    switch (type) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseMove:
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::Wheel:
    case QEvent::DragEnter:
    case QEvent::DragMove:
    case QEvent::Drop:
    case QEvent::ContextMenu:
        return true;
    default:
        return false;
    }
}

}  // namespace

RowSorter::RowSorter(QTableWidget* table, std::chrono::milliseconds slice, int order_elsewhere_from)
    : table_(table), slice_(slice), order_elsewhere_from_(order_elsewhere_from)
{
    next_slice_.setSingleShot(true);
    next_slice_.setInterval(0);
    connect(&next_slice_, &QTimer::timeout, this, &RowSorter::run_slice);
    // A running sort relies on row numbers and may hold cells outside the table. It has to end
    // before rows or columns shift, while stop() can still put those cells back where they fit.
    QAbstractItemModel* model = table_->model();
    for (const auto change : {&QAbstractItemModel::rowsAboutToBeInserted, &QAbstractItemModel::rowsAboutToBeRemoved,
                              &QAbstractItemModel::columnsAboutToBeInserted,
                              &QAbstractItemModel::columnsAboutToBeRemoved})
        connect(model, change, this, [this] { stop(); });
    connect(model, &QAbstractItemModel::modelAboutToBeReset, this, [this] { stop(); });
}

RowSorter::~RowSorter()
{
    stop();
}

void RowSorter::sort(int column, Qt::SortOrder order)
{
    stop();
    if (rows_in_sort_order(*table_, column, order)) {
        Q_EMIT sorted();
        return;
    }
    selected_.clear();
    for (const QModelIndex& index : table_->selectionModel()->selectedRows())
        selected_.push_back(first_cell(*table_, index.row()));
    current_ = table_->currentRow() >= 0 ? first_cell(*table_, table_->currentRow()) : nullptr;
    current_column_ = std::max(table_->currentColumn(), 0);
    // The selection belongs to row positions, not cells, so it would end up on other items once
    // the cells move.
    table_->selectionModel()->clear();
    running_ = true;
    // A new sort sets running_ again, so only the generation tells a late order of a stopped sort
    // from the current one.
    const quint64 generation = ++generation_;

    std::optional<std::vector<NameKey>> keys;
    if (table_->rowCount() >= order_elsewhere_from_)
        keys = name_keys(*table_, column);
    // Small tables, and columns for which name_keys() gives nothing, are ordered within this call.
    if (!keys) {
        begin_moves(sorted_rows(*table_, column, order));
        return;
    }
    freeze(true);
    // The task owns its keys and touches no cell or widget. Its result is posted to the
    // application object, on the GUI thread, because the sorter may be gone by then; `self` is
    // tested only there.
    QThreadPool::globalInstance()->start(
        [keys = std::move(*keys), order, generation, self = QPointer<RowSorter>(this)]() mutable {
            std::vector<int> old_rows = rows_in_name_order(std::move(keys), order);
            QMetaObject::invokeMethod(
                QCoreApplication::instance(),
                [self, generation, old_rows = std::move(old_rows)]() mutable {
                    // Dropped once the sort was stopped or another began.
                    if (self && self->running_ && self->generation_ == generation)
                        self->begin_moves(std::move(old_rows));
                },
                Qt::QueuedConnection);
        });
}

// old_rows[n] is the row whose cells belong in row n. Each row must occur exactly once, or a cycle
// would not close.
void RowSorter::begin_moves(std::vector<int> old_rows)
{
    old_rows_ = std::move(old_rows);
    placed_.assign(old_rows_.size(), false);
    next_start_ = 0;
    held_.assign(size_t(table_->columnCount()), nullptr);
    cycle_start_ = -1;
    // The first slice runs at once, so a short sort needs no timer.
    if (move_slice()) {
        finish();
        return;
    }
    freeze(true);
    next_slice_.start();
}

void RowSorter::run_slice()
{
    if (!running_)
        return;
    if (move_slice())
        finish();
    else
        next_slice_.start();
}

// Follows each cycle of the order with one row held aside. For {2, 0, 1}, row 0 is held, row 2
// moves to 0, row 1 to 2, and the held cells go into row 1. Returns true when every row is in
// place, false when the slice is used up; the members then keep the position, even in the middle
// of a cycle.
bool RowSorter::move_slice()
{
    QElapsedTimer clock;
    clock.start();
    const int columns = table_->columnCount();
    const int rows = int(old_rows_.size());
    // The cells move with the model's signals held: one change for the whole
    // table at the end costs the view a repaint instead of one per cell.
    const QSignalBlocker quiet(table_->model());
    int moves = 0;
    const auto slice_used = [&] {
        // The count starts anew in each slice, so even a zero slice makes 256 moves, and a table
        // with fewer rows finishes in its first slice.
        return ++moves % MOVES_PER_CLOCK_LOOK == 0 && clock.elapsed() >= slice_.count();
    };
    while (true) {
        if (cycle_start_ < 0) {
            while (next_start_ < rows && (placed_[size_t(next_start_)] || old_rows_[size_t(next_start_)] == next_start_))
                ++next_start_;
            if (next_start_ == rows)
                return true;
            cycle_start_ = empty_row_ = next_start_;
            for (int c = 0; c < columns; ++c)
                held_[size_t(c)] = table_->takeItem(cycle_start_, c);
        }
        // Runs along the cycle in front of the row being moved. In a short cycle it goes round
        // again, which is harmless, as a prefetch changes no data.
        int ahead = empty_row_;
        for (int step = 0; step < PREFETCH_STEPS; ++step)
            ahead = old_rows_[size_t(ahead)];
        for (int from = old_rows_[size_t(empty_row_)]; from != cycle_start_; from = old_rows_[size_t(empty_row_)]) {
            for (int c = 0; c < columns; ++c)
                __builtin_prefetch(table_->item(ahead, c), 1);
            ahead = old_rows_[size_t(ahead)];
            for (int c = 0; c < columns; ++c) {
                // A cell must leave its old place before setItem() takes it. Where the source has
                // none, the target stays empty, its own cell having been taken out earlier.
                if (QTableWidgetItem* cell = table_->takeItem(from, c))
                    table_->setItem(empty_row_, c, cell);
            }
            placed_[size_t(empty_row_)] = true;
            empty_row_ = from;
            if (slice_used())
                return false;
        }
        for (int c = 0; c < columns; ++c) {
            if (held_[size_t(c)])
                table_->setItem(empty_row_, c, std::exchange(held_[size_t(c)], nullptr));
        }
        placed_[size_t(empty_row_)] = true;
        cycle_start_ = -1;
        if (slice_used())
            return false;
    }
}

void RowSorter::freeze(bool frozen)
{
    table_->setUpdatesEnabled(!frozen);
    for (QObject* part : {static_cast<QObject*>(table_), static_cast<QObject*>(table_->viewport())}) {
        // Installing the same filter twice does not double it, so one freeze(false) undoes the
        // freeze for the ordering and the one for the moves.
        if (frozen)
            part->installEventFilter(this);
        else
            part->removeEventFilter(this);
    }
}

bool RowSorter::eventFilter(QObject* watched, QEvent* event)
{
    // A click or key now could act on a row that is about to hold another item.
    if (running_ && is_input(event->type())) {
        event->ignore();
        return true;
    }
    return QObject::eventFilter(watched, event);
}

void RowSorter::finish()
{
    running_ = false;
    freeze(false);
    const int rows = table_->rowCount();
    const int last_column = table_->columnCount() - 1;
    QAbstractItemModel* model = table_->model();
    if (rows > 0)
        Q_EMIT model->dataChanged(model->index(0, 0), model->index(rows - 1, last_column));

    // The kept rows are selected again as runs of neighbouring rows: a whole
    // table selected stays one range, not one per row.
    std::vector<int> kept;
    kept.reserve(selected_.size());
    for (const QTableWidgetItem* cell : selected_) {
        if (cell)
            kept.push_back(table_->row(cell));
    }
    // The cells were remembered in selection order, and runs need ascending rows: 7, 2, 3 becomes
    // the ranges 2 to 3 and 7.
    std::sort(kept.begin(), kept.end());
    QItemSelection selection;
    for (size_t first = 0; first < kept.size();) {
        size_t last = first;
        while (last + 1 < kept.size() && kept[last + 1] == kept[last] + 1)
            ++last;
        selection.select(model->index(kept[first], 0), model->index(kept[last], last_column));
        first = last + 1;
    }
    QItemSelectionModel* selection_model = table_->selectionModel();
    // NoUpdate moves the current cell without selecting it; the select() below then sets the whole
    // selection.
    if (current_)
        selection_model->setCurrentIndex(model->index(table_->row(current_), current_column_),
                                         QItemSelectionModel::NoUpdate);
    selection_model->select(selection, QItemSelectionModel::ClearAndSelect);
    selected_.clear();
    current_ = nullptr;
    // Emitted last, when nothing of this sort is left, so a slot may start another.
    Q_EMIT sorted();
}

void RowSorter::stop()
{
    if (!running_)
        return;
    running_ = false;
    next_slice_.stop();
    // In the middle of a cycle one row is empty and its cells are held. They go into that row, so
    // no cell is lost, and the rows stay partly sorted.
    if (cycle_start_ >= 0) {
        const QSignalBlocker quiet(table_->model());
        for (int c = 0; c < int(held_.size()); ++c) {
            if (held_[size_t(c)])
                table_->setItem(empty_row_, c, std::exchange(held_[size_t(c)], nullptr));
        }
        cycle_start_ = -1;
    }
    freeze(false);
    selected_.clear();
    current_ = nullptr;
    // The moves sent no model signals, so the view is asked to repaint the rows where they now
    // are.
    table_->viewport()->update();
}

}  // namespace cvn::ui
