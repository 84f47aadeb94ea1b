// Puts a pane table's rows in the order of one column without holding the
// window: a large table's names are put in order on a pool thread, and the
// rows move a cycle of the permutation at a time, as many as fit in
// SORT_SLICE per turn of the event loop. A small table is sorted before
// sort() returns; a large one stays frozen meanwhile (no repaint, no input
// reaches it, nothing selected), so no one sees or clicks a half-sorted row.
// Rows inserted or removed by anyone else end the sort where it stands, with
// every cell back in a row. The selected rows and the current one keep their
// cells. GUI thread only.
#pragma once

#include <QObject>
#include <QTimer>

#include <chrono>
#include <vector>

class QTableWidget;
class QTableWidgetItem;

namespace cvn::ui {

inline constexpr std::chrono::milliseconds SORT_SLICE{25};
// From this many rows a sort by name is ordered off the GUI thread.
inline constexpr int ORDER_ELSEWHERE_FROM_ROWS = 20000;

class RowSorter : public QObject {
    Q_OBJECT

public:
    // Not a child of `table`: its owner destroys it while the table's model
    // is still there. `slice`: the longest it moves rows for in one turn.
    explicit RowSorter(QTableWidget* table, std::chrono::milliseconds slice = SORT_SLICE,
                       int order_elsewhere_from = ORDER_ELSEWHERE_FROM_ROWS);
    ~RowSorter() override;

    // A sort already under way gives way to this one. Rows already in order
    // are not touched.
    void sort(int column, Qt::SortOrder order);
    bool running() const { return running_; }
    // Puts the cells it holds into the row left empty and ends the sort
    // where it stands.
    void stop();

Q_SIGNALS:
    // The rows stand in the order asked for.
    void sorted();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void begin_moves(std::vector<int> old_rows);
    // Moves rows until the slice is used up; true once every row is placed.
    bool move_slice();
    void run_slice();
    void freeze(bool frozen);
    void finish();

    QTableWidget* const table_;
    const std::chrono::milliseconds slice_;
    const int order_elsewhere_from_;
    QTimer next_slice_;
    bool running_ = false;
    // Tells an order worked out elsewhere from a sort begun since.
    quint64 generation_ = 0;

    std::vector<int> old_rows_;  // the old row of each new one
    std::vector<bool> placed_;
    int next_start_ = 0;
    // The cycle under way: its first row's cells, taken out, and the row
    // now empty, which they or the next cells of the cycle fill.
    std::vector<QTableWidgetItem*> held_;
    int cycle_start_ = -1;
    int empty_row_ = -1;

    std::vector<const QTableWidgetItem*> selected_;
    const QTableWidgetItem* current_ = nullptr;
    int current_column_ = 0;
};

}  // namespace cvn::ui
