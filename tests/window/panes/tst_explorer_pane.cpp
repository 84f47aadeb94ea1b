// One pane on its own: what moving to a location forgets, which results are
// still the pane's, when the cloud fallback and the saved-folder check apply,
// and the selection as records.
#include "window/panes/explorer_pane.h"

#include "cvn/ui/draggable_table_widget.h"
#include "cvn/ui/pane_name_cell.h"
#include "support/fixtures/test_main.h"

#include <QItemSelectionModel>
#include <QLineEdit>
#include <QSignalSpy>

using cvn::PaneId;

namespace {

const cvn::Location LOCAL("local", "Local Drive", cvn::LOCAL_BACKEND, "/");
const cvn::Location CLOUD("cloud", "Cloud Drive", cvn::CLOUD_BACKEND, "cloud-user");
// Local backend, but neither the id nor the root of LOCAL, so a test can tell a saved local folder
// from the local drive itself.
const cvn::Location DOCUMENTS("manual:docs", "Docs", cvn::LOCAL_BACKEND, "/home/ann/docs");

// A pane over a real table and search box, as the window builds them.
struct Pane {
    // The table and search box are declared before the pane because it is built with pointers to
    // them; the same order destroys the pane first, while both still exist.
    cvn::ui::DraggableTableWidget table{cvn::PaneId::Left};
    QLineEdit search;
    cvn::ExplorerPane pane;

    // widgets() runs here before the object is complete. It may touch only the table and search
    // box, which are already built at this point.
    explicit Pane(const cvn::Location& location) : pane(PaneId::Left, widgets(), location)
    {
        // Column indexes start at zero, so the count is one more than LOCATION_COLUMN.
        // QTableWidget does not accept an item for a column beyond its count.
        table.setColumnCount(cvn::LOCATION_COLUMN + 1);
    }

    cvn::PaneWidgets widgets()
    {
        cvn::PaneWidgets built;
        built.table = &table;
        built.search = &search;
        return built;
    }

    // Appends a row with just its name and type cells. The third argument of the name cell becomes
    // the record's path, so "b.txt" is later expected as "bkt/b.txt".
    void add(const QString& name, bool folder)
    {
        const int row = table.rowCount();
        table.insertRow(row);
        table.setItem(row, cvn::NAME_COLUMN, new cvn::ui::PaneNameCell(name, folder, "bkt/" + name));
        table.setItem(row, cvn::TYPE_COLUMN, new QTableWidgetItem(QStringLiteral("type")));
    }

    // Adds a single cell to the selection and keeps what was selected before. Without the Rows
    // flag the rest of the row stays unselected, so a test can pick two cells of one row, or a row
    // by its type cell alone.
    void select(int row, int column)
    {
        table.selectionModel()->select(table.model()->index(row, column), QItemSelectionModel::Select);
    }
};

}  // namespace

class TestExplorerPane : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void showing_a_location_forgets_the_folder_state()
    {
        Pane shown(CLOUD);
        QCOMPARE(shown.pane.state().provider, QString::fromLatin1(cvn::CLOUD_BACKEND));
        // This reference is kept across both show_location calls below, so the checks also rely on
        // the pane changing its state in place.
        cvn::PaneState& state = shown.pane.state();
        state.path = "bkt/photos";
        state.search_query = "june";
        state.selected_saved_id = QStringLiteral("saved:0123456789abcdef0123");
        shown.pane.open_saved_cloud_folder("bkt/photos");
        shown.pane.await(4);

        // The 9 replaces the 4 awaited above, so a result for the earlier request stops being
        // current with the move.
        shown.pane.show_location(DOCUMENTS, 9);
        QCOMPARE(state.location, DOCUMENTS);
        QCOMPARE(state.provider, QString::fromLatin1(cvn::LOCAL_BACKEND));
        QVERIFY(state.path.isEmpty());
        QVERIFY(!shown.pane.shows_search_results());
        QVERIFY(!state.selected_saved_id);
        QCOMPARE(shown.pane.request_id(), qint64(9));
        QCOMPARE(shown.pane.snapshot().location(), DOCUMENTS);

        // The saved-folder check went with the location.
        shown.pane.show_location(CLOUD, 10);
        // The very folder opened as saved before the move, so a check that had survived would
        // answer true here.
        state.path = "bkt/photos";
        QVERIFY(!shown.pane.must_find_folder());
    }

    void a_result_is_current_only_for_its_request_and_folder_data()
    {
        QTest::addColumn<qint64>("request_id");
        QTest::addColumn<QString>("path");
        QTest::addColumn<bool>("current");
        QTest::newRow("the awaited request at the folder shown") << qint64(7) << "bkt/a" << true;
        QTest::newRow("an older request") << qint64(6) << "bkt/a" << false;
        // A higher id is refused as well: the comparison is for equality, not for "at least as
        // new".
        QTest::newRow("a newer request") << qint64(8) << "bkt/a" << false;
        QTest::newRow("the awaited request for another folder") << qint64(7) << "bkt" << false;
    }

    void a_result_is_current_only_for_its_request_and_folder()
    {
        QFETCH(qint64, request_id);
        QFETCH(QString, path);
        QFETCH(bool, current);
        Pane shown(CLOUD);
        shown.pane.await(7);
        shown.pane.state().path = "bkt/a";
        QCOMPARE(shown.pane.is_current(request_id, path), current);
    }

    void the_cloud_fallback_holds_only_at_the_local_drive_root()
    {
        Pane shown(CLOUD);
        QVERIFY(!shown.pane.cloud_fallback_path());
        shown.pane.show_location(LOCAL, 1);
        shown.pane.remember_cloud_fallback("bkt/photos");
        QCOMPARE(shown.pane.cloud_fallback_path(), std::optional<QString>("bkt/photos"));
        // A folder below the root is the user's own way on.
        shown.pane.state().path = "home";
        QVERIFY(!shown.pane.cloud_fallback_path());
        // The step to "home" only hid the remembered folder; back at the empty path, the drive's
        // root, it is offered again.
        shown.pane.state().path.clear();
        QCOMPARE(shown.pane.cloud_fallback_path(), std::optional<QString>("bkt/photos"));
        // Another location forgets it, even a local one at its root.
        shown.pane.show_location(LOCAL, 2);
        QVERIFY(!shown.pane.cloud_fallback_path());
    }

    void a_saved_cloud_folder_must_be_found_while_it_is_shown()
    {
        Pane cloud(CLOUD);
        cloud.pane.open_saved_cloud_folder("bkt/photos");
        // The saved folder is recorded but the pane's path is still empty, so no check is due
        // until the path reaches it.
        QVERIFY(!cloud.pane.must_find_folder());
        cloud.pane.state().path = "bkt/photos";
        QVERIFY(cloud.pane.must_find_folder());
        cloud.pane.state().path = "bkt/photos/june";
        QVERIFY(!cloud.pane.must_find_folder());
        // Coming back to exactly that folder checks it again.
        cloud.pane.state().path = "bkt/photos";
        QVERIFY(cloud.pane.must_find_folder());

        // A local folder is never checked this way.
        Pane local(DOCUMENTS);
        // The folder and the path are equal here, as in the cloud case that answers true, so only
        // the kind of location can make the answer false.
        local.pane.open_saved_cloud_folder("photos");
        local.pane.state().path = "photos";
        QVERIFY(!local.pane.must_find_folder());
    }

    void the_selection_is_one_record_per_row_in_row_order()
    {
        Pane shown(CLOUD);
        shown.add("b.txt", false);
        shown.add("folder", true);
        shown.add("c.txt", false);
        // Setting a null item deletes the name cell and leaves the row in place, with its type
        // cell still selectable.
        shown.table.setItem(2, cvn::NAME_COLUMN, nullptr);
        shown.table.setItem(2, cvn::TYPE_COLUMN, new QTableWidgetItem(QStringLiteral("type")));
        // Row 1 is selected through two cells and ahead of row 0. The expected list holds it once
        // and after row 0, so neither the number of cells nor the order of selecting shows in the
        // result.
        shown.select(1, cvn::TYPE_COLUMN);
        shown.select(1, cvn::NAME_COLUMN);
        shown.select(0, cvn::TYPE_COLUMN);
        // A row without its first cell is skipped.
        shown.select(2, cvn::TYPE_COLUMN);
        const QList<cvn::PaneRow> expected{{"b.txt", false, "bkt/b.txt", false}, {"folder", true, "bkt/folder", false}};
        QCOMPARE(shown.pane.selected_rows(), expected);
    }

    void clearing_the_search_box_emits_no_change()
    {
        Pane shown(LOCAL);
        shown.search.setText("june");
        // Created after setText, which emits textChanged itself; an earlier spy would already have
        // counted that change.
        QSignalSpy changes(&shown.search, &QLineEdit::textChanged);
        shown.pane.clear_search_box();
        QVERIFY(shown.search.text().isEmpty());
        QCOMPARE(changes.count(), 0);
    }
};

CVN_TEST_MAIN(TestExplorerPane)
#include "tst_explorer_pane.moc"
