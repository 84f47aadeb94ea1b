// The pane search through the window: the box searches the pane's location
// into its table, Refresh repeats it, a result folder opens out of search
// mode, and the query reads literally in the status line.
#include "cvn/ui/draggable_table_widget.h"
#include "cvn/ui/process_status_label.h"
#include "support/fixtures/temp_tree.h"
#include "support/fixtures/test_main.h"
#include "support/fixtures/test_window.h"
#include "window/panes/pane_rows.h"
#include "window/search/search_worker.h"

#include <QLineEdit>
#include <QSignalBlocker>
#include <QPushButton>

using cvn::test::TestWindow;

namespace {

constexpr cvn::PaneId LEFT = cvn::PaneId::Left;

// Returns the cells' texts sorted, so a test does not depend on the order in which results arrive.
// Each row must have an item in this column, as its text is read without a check for null.
QStringList column(const cvn::ui::DraggableTableWidget* table, int column)
{
    QStringList cells;
    for (int row = 0; row < table->rowCount(); ++row)
        cells.append(table->item(row, column)->text());
    cells.sort();
    return cells;
}

// A window whose left pane shows a folder of `tree`, every listing done.
struct SearchWindow {
    explicit SearchWindow(cvn::test::TempTree& tree) : window(cvn::test::fixture_setup(tree.path()))
    {
        window->switch_location(LEFT, cvn::test::fixture_id(tree.path()));
        // Waits for the first listing, so that a test's search does not start while it is still
        // running.
        window.settle();
    }

    cvn::ExplorerPane& left() const { return window->pane(LEFT); }
    QString status() const { return window->status_label->text(); }
    // Both conditions are needed: the worker list is also empty while a typed search is still
    // waiting to start, and the status text alone does not show that the workers have ended. Gives
    // false after 20 seconds.
    bool searched() const
    {
        return QTest::qWaitFor([&] {
            return window->search(LEFT).workers().isEmpty() && status().contains(QStringLiteral("result(s) across"));
        }, 20000);
    }

    TestWindow window;
};

}  // namespace

class TestWayfoldSearch : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void typing_searches_the_location_into_the_pane()
    {
        cvn::test::TempTree tree;
        for (const char* file : {"a.png", "sub/c.png", "x.txt"})
            tree.make_file(QLatin1String(file));
        SearchWindow w(tree);
        QVERIFY(w.left().search_box()->isEnabled());
        w.left().search_box()->setText("png");
        // Typing does not search at once; the status line first says that the search is waiting.
        QCOMPARE(w.status(), QStringLiteral("Waiting to search…"));
        QVERIFY(w.searched());
        QCOMPARE(w.status(), QStringLiteral("2 result(s) across the entire local drive"));
        // The column holds the folder of each hit: "/" for a.png and "sub" for sub/c.png. x.txt
        // does not match.
        QCOMPARE(column(w.left().table(), cvn::LOCATION_COLUMN), QStringList({"/", "sub"}));
        QCOMPARE(w.left().state().search_query, QStringLiteral("png"));

        // Refresh repeats the search rather than listing the folder.
        const qint64 before = w.left().request_id();
        w.left().widgets().refresh->click();
        QVERIFY(w.left().request_id() > before);
        QVERIFY(w.searched());
        // A plain listing would show three rows, a.png, sub and x.txt, so two rows mean the search
        // was repeated.
        QCOMPARE(w.left().table()->rowCount(), 2);
    }

    void opening_a_result_folder_leaves_search_mode()
    {
        cvn::test::TempTree tree;
        // Only the folder's name contains the query, so the search gives one row, the folder
        // itself.
        tree.make_file("deep/photos/a.jpg");
        SearchWindow w(tree);
        w.left().search_box()->setText("photos");
        QVERIFY(w.searched());
        QCOMPARE(w.left().table()->rowCount(), 1);
        w.window->open_item(LEFT, w.left().table()->item(0, cvn::NAME_COLUMN));
        QCOMPARE(w.left().state().path, QStringLiteral("deep/photos"));
        QCOMPARE(w.left().state().search_query, QString());
        QCOMPARE(w.left().search_box()->text(), QString());
        QVERIFY(w.window.settle());
        QCOMPARE(w.left().table()->rowCount(), 1);
        // Emptying the search box on the way out must not have started another search; the one row
        // is now a.jpg from the listing.
        QVERIFY(w.window->search(LEFT).workers().isEmpty());
    }

    void the_query_reads_literally_in_the_status_line()
    {
        cvn::test::TempTree tree;
        SearchWindow w(tree);
        {
            // With its signals blocked the box takes the text without starting the delayed search,
            // so the call below is the only one to start it.
            const QSignalBlocker quiet(w.left().search_box());
            w.left().search_box()->setText("<b>x</b>");
        }
        w.window->start_drive_search(LEFT);
        QCOMPARE(w.status(), QStringLiteral("Searching local drive for ‘<b>x</b>’…"));
        // As plain text the label shows the tags as typed; rich text would show a bold x.
        QCOMPARE(w.window->status_label->textFormat(), Qt::PlainText);
        QVERIFY(w.searched());
        QCOMPARE(w.left().table()->empty_message(), QStringLiteral("No matching item"));
    }
};

CVN_TEST_MAIN(TestWayfoldSearch)
#include "tst_wayfold_search.moc"
