// A large table sorted over several turns of the event loop: frozen while it
// runs, whole and in order at its end, and never losing a cell when others
// change the rows or the table goes in the middle.
#include "support/fixtures/test_main.h"

#include "cvn/ui/pane_name_cell.h"
#include "cvn/ui/pane_row_roles.h"
#include "cvn/ui/row_sorter.h"

#include <QItemSelectionModel>
#include <QMouseEvent>
#include <QSignalSpy>
#include <QTableWidget>
#include <QTest>

#include <chrono>
#include <memory>

using cvn::ui::PaneNameCell;
using cvn::ui::RowSorter;

namespace {

constexpr int ROWS = 3000;
constexpr int COLUMNS = 3;

// Names in a scrambled order, each row's other cells naming it, so that a
// row torn apart shows.
struct ScrambledTable {
    // `order_elsewhere`: the names are put in order on a pool thread.
    explicit ScrambledTable(bool order_elsewhere = false) : table(ROWS, COLUMNS)
    {
        table.resize(600, 400);
        for (int row = 0; row < ROWS; ++row) {
            const QString name = QStringLiteral("item-%1").arg((row * 7919) % ROWS, 5, 10, QLatin1Char('0'));
            table.setItem(row, 0, new PaneNameCell(name, false, name));
            for (int column = 1; column < COLUMNS; ++column)
                table.setItem(row, column, new QTableWidgetItem(name));
        }
        // Every slice ends after its first few hundred moves.
        sorter = std::make_unique<RowSorter>(&table, std::chrono::milliseconds(0), order_elsewhere ? 0 : ROWS + 1);
    }
    ~ScrambledTable() { sorter.reset(); }

    QString name(int row) const { return table.item(row, 0)->data(cvn::ui::NAME_ROLE).toString(); }

    bool rows_whole() const
    {
        for (int row = 0; row < table.rowCount(); ++row) {
            for (int column = 0; column < COLUMNS; ++column) {
                const QTableWidgetItem* cell = table.item(row, column);
                if (!cell || (column > 0 && cell->text() != name(row)))
                    return false;
            }
        }
        return true;
    }

    QTableWidget table;
    std::unique_ptr<RowSorter> sorter;
};

}  // namespace

class TestRowSorter : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void a_large_table_is_sorted_over_several_turns_frozen_meanwhile_data()
    {
        QTest::addColumn<bool>("order_elsewhere");
        QTest::newRow("ordered on the GUI thread") << false;
        QTest::newRow("ordered on a pool thread") << true;
    }
    void a_large_table_is_sorted_over_several_turns_frozen_meanwhile()
    {
        QFETCH(bool, order_elsewhere);
        ScrambledTable rows(order_elsewhere);
        rows.table.show();
        rows.table.selectRow(10);
        const QString selected = rows.name(10);
        QSignalSpy sorted(rows.sorter.get(), &RowSorter::sorted);

        rows.sorter->sort(0, Qt::AscendingOrder);
        QVERIFY(rows.sorter->running());
        QVERIFY(!rows.table.updatesEnabled());
        QVERIFY(rows.table.selectionModel()->selectedRows().isEmpty());
        // A click on the frozen table selects nothing.
        const QPoint first_row = rows.table.visualItemRect(rows.table.item(0, 0)).center();
        QTest::mouseClick(rows.table.viewport(), Qt::LeftButton, {}, first_row);
        QVERIFY(rows.table.selectionModel()->selectedRows().isEmpty());

        QVERIFY(sorted.wait(10000));
        QVERIFY(!rows.sorter->running());
        QVERIFY(rows.table.updatesEnabled());
        QVERIFY(rows.rows_whole());
        for (int row = 0; row < ROWS; ++row)
            QCOMPARE(rows.name(row), QStringLiteral("item-%1").arg(row, 5, 10, QLatin1Char('0')));
        const QModelIndexList now_selected = rows.table.selectionModel()->selectedRows();
        QCOMPARE(now_selected.size(), 1);
        QCOMPARE(rows.name(now_selected.first().row()), selected);
        QCOMPARE(rows.table.currentRow(), now_selected.first().row());
    }

    // Rows inserted or removed mid-sort end it with every cell in a row
    // (LeakSanitizer would find one held and lost); so does the sorter's end.
    void a_change_of_rows_or_the_end_of_the_sorter_ends_the_sort_whole_data()
    {
        QTest::addColumn<QString>("change");
        QTest::addColumn<bool>("order_elsewhere");
        for (const bool elsewhere : {false, true}) {
            const char* where = elsewhere ? ", ordered on a pool thread" : "";
            QTest::addRow("row inserted%s", where) << "insert" << elsewhere;
            QTest::addRow("rows removed%s", where) << "clear" << elsewhere;
            QTest::addRow("sorter gone%s", where) << "destroy" << elsewhere;
            QTest::addRow("sort again%s", where) << "again" << elsewhere;
        }
    }
    void a_change_of_rows_or_the_end_of_the_sorter_ends_the_sort_whole()
    {
        QFETCH(QString, change);
        QFETCH(bool, order_elsewhere);
        ScrambledTable rows(order_elsewhere);
        rows.sorter->sort(0, Qt::AscendingOrder);
        QCoreApplication::processEvents();
        QVERIFY(rows.sorter->running());
        if (change == u"insert") {
            rows.table.insertRow(0);
            rows.table.removeRow(0);
        } else if (change == u"clear") {
            rows.table.setRowCount(0);
        } else if (change == u"destroy") {
            rows.sorter.reset();
        } else {
            QSignalSpy sorted(rows.sorter.get(), &RowSorter::sorted);
            rows.sorter->sort(0, Qt::DescendingOrder);
            QVERIFY(sorted.wait(10000));
            QCOMPARE(rows.name(0), QStringLiteral("item-%1").arg(ROWS - 1, 5, 10, QLatin1Char('0')));
        }
        QVERIFY(!rows.sorter || !rows.sorter->running());
        QVERIFY(rows.table.updatesEnabled());
        QCOMPARE(rows.table.rowCount(), change == u"clear" ? 0 : ROWS);
        QVERIFY(rows.rows_whole());
    }
};

CVN_TEST_MAIN(TestRowSorter)
#include "tst_row_sorter.moc"
