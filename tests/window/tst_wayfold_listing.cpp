// The road of one pane listing on the local disk: stale results, the texts
// of path label and status line, unavailable roots, and going up.
#include "cvn/provider_paths.h"
#include "cvn/ui/draggable_table_widget.h"
#include "cvn/ui/elided_path_label.h"
#include "cvn/ui/location_selector.h"
#include "cvn/ui/process_status_label.h"
#include "support/fixtures/temp_tree.h"
#include "support/fixtures/test_main.h"
#include "support/fixtures/test_window.h"

#include <QDir>
#include <QLineEdit>
#include <QPushButton>

using cvn::test::TestWindow;
using cvn::test::WindowSetup;

namespace {

constexpr cvn::PaneId LEFT = cvn::PaneId::Left;

// Reads column 0, which holds icon and name in one text, such as "📄 only.txt". Each row must
// already have an item there, as item() gives null for an unset cell.
QStringList name_column(const cvn::ui::DraggableTableWidget* table)
{
    QStringList names;
    for (int row = 0; row < table->rowCount(); ++row)
        names.append(table->item(row, 0)->text());
    return names;
}

// The selector's row text for a location id; empty when it has no row.
QString selector_text(const cvn::ui::LocationSelector* selector, const QString& id)
{
    // findData gives -1 for an id that no row carries, while 0 is a valid row, so the check below
    // is for a negative number.
    const int row = selector->findData(id);
    return row < 0 ? QString() : selector->itemText(row);
}

}  // namespace

// Each test builds its own temporary folder and then its own window, in that order, so the window
// is destroyed before the folder it lists. The first settle() lets the startup listings finish,
// and what follows is the test's own listing. A slot whose name ends in _data supplies the rows
// for the slot it is named after, and Qt Test runs that one once per row.
class TestWayfoldListing : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // The gate holds every listing until the test releases it by number, so the test decides which
    // one finishes first. Numbers count from 0: the startup takes 0 and 1, the switch below is 2
    // and the refresh is 3.
    void only_the_newest_listing_of_a_pane_reaches_it()
    {
        cvn::test::TempTree tree;
        tree.make_file("a.txt");
        tree.make_file("b.txt");
        WindowSetup setup = cvn::test::fixture_setup(tree.path());
        setup.gate = cvn::test::ListingGate::create();
        TestWindow window(setup);
        // The count includes listings already released: after 0 and 1 have gone through, waiting
        // for 3 means one new listing has reached the gate, and waiting for 4 means two.
        QVERIFY(setup.gate->wait_until_waiting(2));
        setup.gate->release(0);
        setup.gate->release(1);
        QVERIFY(window.settle());

        window->switch_location(LEFT, cvn::test::fixture_id(tree.path()));  // listing 2
        QVERIFY(setup.gate->wait_until_waiting(3));
        // Asks again while listing 2 is still held, which makes listing 2 the outdated one for
        // this pane.
        window->refresh_pane(LEFT);  // listing 3
        QVERIFY(setup.gate->wait_until_waiting(4));
        // Lets the newer listing overtake the older one, the order in which a late result could
        // overwrite a fresh one.
        setup.gate->release(3);
        // The result arrives through the event loop, so the row count is polled. Listing 2 is
        // still held, so these two rows can come from listing 3 alone.
        QTRY_COMPARE(window->pane(cvn::PaneId::Left).table()->rowCount(), 2);
        const QString status = window->status_label->text();
        QCOMPARE(status, QStringLiteral("2 items in '%1/'").arg(tree.path()));
        QVERIFY(window->pane(cvn::PaneId::Left).table()->isEnabled());

        // The older listing now finds a third file; its result must change nothing.
        tree.make_file("c.txt");
        // An applied result leaves the table enabled, as checked above. Disabling it by hand gives
        // the older listing something visible to change: were its result taken, the table would be
        // enabled again, or the count would go from 2 to 3.
        window->pane(cvn::PaneId::Left).table()->setEnabled(false);
        setup.gate->release(2);
        QVERIFY(window.settle());
        QCOMPARE(window->pane(cvn::PaneId::Left).table()->rowCount(), 2);
        QCOMPARE(window->status_label->text(), status);
        QVERIFY(!window->pane(cvn::PaneId::Left).table()->isEnabled());

        // The current request id with another path is as stale as an old id.
        window->pane(cvn::PaneId::Left).table()->setEnabled(true);
        cvn::ProviderItem elsewhere;
        elsewhere.name = "x.txt";
        elsewhere.path = "elsewhere/x.txt";
        // Hands a finished result straight to the display, without a listing behind it. The
        // request id matches the pane's, so the path alone marks it as stale; if it were accepted,
        // the table would drop from 2 rows to the single x.txt.
        window->listing_display().listing_done(LEFT, "elsewhere", window->pane(LEFT).request_id(), true,
                                               QVariant::fromValue(QList<cvn::ProviderItem>{elsewhere}));
        QCOMPARE(window->pane(cvn::PaneId::Left).table()->rowCount(), 2);
        QCOMPARE(window->status_label->text(), status);
    }

    // The status column keeps its %1 unfilled, because the temporary folder does not exist yet
    // when the rows are built. The test puts the folder's path in later.
    void texts_of_a_user_added_folder_data()
    {
        QTest::addColumn<QStringList>("files");
        QTest::addColumn<QStringList>("folders");
        QTest::addColumn<QStringList>("rows");
        QTest::addColumn<QString>("status");
        QTest::addColumn<QString>("empty_message");
        QTest::newRow("empty folder") << QStringList{} << QStringList{} << QStringList{} << "0 items in '%1/'"
                                      << "No item in folder";
        // A single entry takes the singular, "1 item", where 0 and 3 take "items".
        QTest::newRow("one entry") << QStringList{"only.txt"} << QStringList{} << QStringList{"📄 only.txt"}
                                   << "1 item in '%1/'" << "";
        // The names are given out of order on purpose: zeta and beta come out as beta, zeta, and
        // both stand before alpha.txt although it sorts first by name.
        QTest::newRow("folders first") << QStringList{"alpha.txt"} << QStringList{"zeta", "beta"}
                                       << QStringList{"📁 beta", "📁 zeta", "📄 alpha.txt"} << "3 items in '%1/'"
                                       << "";
    }

    // Looks at the pane twice: straight after the switch, when label and buttons are set but no
    // result is in, and again once the listing has filled the table.
    void texts_of_a_user_added_folder()
    {
        QFETCH(QStringList, files);
        QFETCH(QStringList, folders);
        cvn::test::TempTree tree;
        for (const QString& file : files)
            tree.make_file(file, "content");
        for (const QString& folder : folders)
            tree.make_folder(folder);
        WindowSetup setup = cvn::test::fixture_setup(tree.path());
        TestWindow window(setup);
        QVERIFY(window.settle());

        // There is no settle() after this call, so the next checks see the pane as the switch left
        // it: new label, table disabled, and Up disabled because the pane is at the root of its
        // location.
        window->switch_location(LEFT, cvn::test::fixture_id(tree.path()));
        const QString label = QStringLiteral("Fixture (local/mounted): %1").arg(tree.path());
        QCOMPARE(window->pane(cvn::PaneId::Left).path_label()->full_text(), QStringLiteral("💻 ") + label);
        QVERIFY(!window->pane(cvn::PaneId::Left).table()->isEnabled());
        QVERIFY(!window->pane(cvn::PaneId::Left).up_button()->isEnabled());
        // The table being enabled again is the sign that the result is in. Rows, status and empty
        // message are read after this point, since earlier they could still belong to the listing
        // before.
        QTRY_COMPARE(window->pane(cvn::PaneId::Left).table()->isEnabled(), true);

        QFETCH(QStringList, rows);
        QFETCH(QString, status);
        QFETCH(QString, empty_message);
        QCOMPARE(name_column(window->pane(cvn::PaneId::Left).table()), rows);
        QCOMPARE(window->status_label->text(), status.arg(tree.path()));
        QCOMPARE(window->status_label->toolTip(), status.arg(tree.path()));
        QCOMPARE(window->pane(cvn::PaneId::Left).table()->empty_message(), empty_message);
        QCOMPARE(window->pane(cvn::PaneId::Left).selector()->current_id(), cvn::test::fixture_id(tree.path()));
    }

    // The path label starts with "💻 ", while the loading status has the same text without it. It
    // is checked at the location's root and in a subfolder.
    void loading_status_names_the_folder_without_its_symbol()
    {
        cvn::test::TempTree tree;
        tree.make_folder("Reports/2026");
        WindowSetup setup = cvn::test::fixture_setup(tree.path());
        TestWindow window(setup);
        QVERIFY(window.settle());

        // The status is written before the listing starts, so no result can overwrite it here.
        window->switch_location(LEFT, cvn::test::fixture_id(tree.path()));
        QCOMPARE(window->status_label->text(), QStringLiteral("Loading Fixture (local/mounted): %1…").arg(tree.path()));

        // Sets the path directly and lets refresh_pane bring label, status and buttons into line
        // with it. The path is relative to the location's root and has no leading slash.
        window->pane(LEFT).state().path = "Reports/2026";
        window->refresh_pane(LEFT);
        QCOMPARE(window->pane(cvn::PaneId::Left).path_label()->full_text(),
                 QStringLiteral("💻 Fixture (local/mounted): %1/Reports/2026").arg(tree.path()));
        QCOMPARE(window->status_label->text(),
                 QStringLiteral("Loading Fixture (local/mounted): %1/Reports/2026…").arg(tree.path()));
        // Up depends on the path and not on the listing's result: it is already enabled here,
        // while the status still says Loading.
        QVERIFY(window->pane(cvn::PaneId::Left).up_button()->isEnabled());
    }

    // A window built without a setup starts at the local root, where the path label is just "/".
    void local_drive_root_texts()
    {
        TestWindow window;
        QVERIFY(window.settle());
        QCOMPARE(window->pane(cvn::PaneId::Left).path_label()->full_text(), QStringLiteral("💻 Local: /"));
        // How many entries "/" has depends on the machine, so only the end of the text is
        // compared. On failure the whole text is printed.
        QVERIFY2(window->status_label->text().endsWith(" in '/'"), qPrintable(window->status_label->text()));
        QCOMPARE(window->listing_display().display_folder_path(LEFT, "home/ann"), QStringLiteral("/home/ann"));
        // Backslashes become slashes and the outer ones do not double up: "\home\ann\" gives
        // "/home/ann", the same as the clean "home/ann" above.
        QCOMPARE(window->listing_display().display_folder_path(LEFT, "\\home\\ann\\"), QStringLiteral("/home/ann"));
    }

    // Follows one location through three states: listed, root folder deleted, root folder back.
    // Losing the root makes the location itself unavailable, unlike a missing folder inside it,
    // which lists as empty.
    void a_vanished_root_is_unavailable_until_it_returns()
    {
        cvn::test::TempTree tree;
        // The location's root is a folder inside the tree, so it can be deleted and made again
        // while the tree stays.
        const QString root = tree.make_folder("drive");
        tree.make_file("drive/file.txt");
        const cvn::ManualLocation fixture{"Stick", root};
        const QString id = cvn::test::manual_id(fixture);
        WindowSetup setup;
        setup.manual_locations = {fixture};
        TestWindow window(setup);
        QVERIFY(window.settle());
        window->switch_location(LEFT, id);
        QVERIFY(window.settle());
        QCOMPARE(window->pane(cvn::PaneId::Left).table()->rowCount(), 1);

        QVERIFY(QDir(root).removeRecursively());
        window->refresh_pane(LEFT);
        QVERIFY(window.settle());
        QCOMPARE(window->status_label->text(), QStringLiteral("This location is currently unavailable."));
        QCOMPARE(window->status_label->kind(), cvn::ui::StatusKind::failure);
        QCOMPARE(window->pane(cvn::PaneId::Left).table()->empty_message(),
                 QStringLiteral("This location is currently unavailable. Try Refresh or Settings → Locations."));
        QCOMPARE(window->pane(cvn::PaneId::Left).table()->rowCount(), 0);
        // The failed listing must still enable the table, or the pane would stay blocked as it is
        // during loading.
        QVERIFY(window->pane(cvn::PaneId::Left).table()->isEnabled());
        QVERIFY(window->unavailable_locations().contains(id));
        QCOMPARE(selector_text(window->pane(cvn::PaneId::Left).selector(), id), QStringLiteral("Stick (local/mounted) (unavailable)"));
        // Only the left pane listed the folder, yet the right pane's selector marks it too: the
        // mark belongs to the location and not to the pane.
        QCOMPARE(selector_text(window->pane(cvn::PaneId::Right).selector(), id), QStringLiteral("Stick (local/mounted) (unavailable)"));
        // The pane stays on the location it could not list, which is what lets the Refresh below
        // try the same one again.
        QCOMPARE(window->pane(LEFT).state().location.id(), id);

        // Making the file also makes the missing "drive" folder, so the root exists again with one
        // entry, hence "1 item" at the end.
        tree.make_file("drive/back.txt");
        window->pane(cvn::PaneId::Left).widgets().refresh->click();
        QVERIFY(window.settle());
        QVERIFY(!window->unavailable_locations().contains(id));
        QCOMPARE(selector_text(window->pane(cvn::PaneId::Left).selector(), id), QStringLiteral("Stick (local/mounted)"));
        QCOMPARE(window->status_label->text(), QStringLiteral("1 item in '%1/'").arg(root));
    }

    // The location's root is still there and just the folder shown has gone. That counts as an
    // empty folder: 0 rows and the ordinary empty message, with no word of the location being
    // unavailable.
    void a_deleted_subfolder_lists_empty()
    {
        cvn::test::TempTree tree;
        tree.make_file("gone/inside.txt");
        WindowSetup setup = cvn::test::fixture_setup(tree.path());
        TestWindow window(setup);
        QVERIFY(window.settle());
        window->switch_location(LEFT, cvn::test::fixture_id(tree.path()));
        QVERIFY(window.settle());
        // Opens the folder through its cell in column 3 and not through its name, so the row must
        // be found from another column as well.
        window->open_item(LEFT, window->pane(cvn::PaneId::Left).table()->item(0, 3));
        QVERIFY(window.settle());
        QCOMPARE(window->pane(LEFT).state().path, QStringLiteral("gone"));
        QCOMPARE(name_column(window->pane(cvn::PaneId::Left).table()), QStringList{"📄 inside.txt"});

        QVERIFY(QDir(tree.path("gone")).removeRecursively());
        window->refresh_pane(LEFT);
        QVERIFY(window.settle());
        QCOMPARE(window->pane(cvn::PaneId::Left).table()->rowCount(), 0);
        QCOMPARE(window->pane(cvn::PaneId::Left).table()->empty_message(), QStringLiteral("No item in folder"));
        // A subfolder is shown without a closing slash, '…/gone', while the root of a location
        // ends in one, '…/'.
        QCOMPARE(window->status_label->text(), QStringLiteral("0 items in '%1/gone'").arg(tree.path()));
    }

    // Checks what the cells of a listed row hold beside their text. Folders come first, so row 0
    // is "old" and row 1 is "report.pdf".
    void rows_carry_their_item()
    {
        cvn::test::TempTree tree;
        tree.make_file("docs/report.pdf", QByteArray(2048, 'x'));
        tree.make_folder("docs/old");
        WindowSetup setup = cvn::test::fixture_setup(tree.path());
        TestWindow window(setup);
        QVERIFY(window.settle());
        window->switch_location(LEFT, cvn::test::fixture_id(tree.path()));
        window->pane(LEFT).state().path = "docs";
        // The switch above may still be listing the root. This newer request makes that result
        // stale, so after settle() the table shows "docs".
        window->refresh_pane(LEFT);
        QVERIFY(window.settle());

        const cvn::ui::DraggableTableWidget* table = window->pane(cvn::PaneId::Left).table();
        QCOMPARE(table->rowCount(), 2);
        // USER_ROLE is true for a folder. NAME_ROLE gives the name without the icon that the
        // cell's text carries.
        QCOMPARE(table->item(0, 0)->data(cvn::USER_ROLE).toBool(), true);
        QCOMPARE(table->item(0, 0)->data(cvn::NAME_ROLE).toString(), QStringLiteral("old"));
        QCOMPARE(table->item(1, 0)->data(cvn::PATH_ROLE).toString(), QStringLiteral("docs/report.pdf"));
        // PATH_ROLE is relative to the location, "docs/report.pdf", while the tooltip has the full
        // path on disk.
        QCOMPARE(table->item(1, 0)->toolTip(), tree.path() + QStringLiteral("/docs/report.pdf"));
        QCOMPARE(table->item(0, 3)->text(), QStringLiteral("Folder"));
        QCOMPARE(table->item(0, 4)->text(), QStringLiteral("-"));
        // The file was made with 2048 bytes, and 2048 / 1024 gives 2.0 KB. A folder shows "-" in
        // this column.
        QCOMPARE(table->item(1, 4)->text(), QStringLiteral("2.0 KB"));
        QVERIFY(!table->item(1, 3)->text().isEmpty());
        QVERIFY(table->sorting_on());
    }

    // The rows are c, a.txt, b.txt, as the folder comes first. Row 2 is selected through two cells
    // and before row 0, yet the answer names each row once and from the top: c, then b.txt.
    void selected_items_gives_each_row_once_in_row_order()
    {
        cvn::test::TempTree tree;
        tree.make_file("a.txt");
        tree.make_file("b.txt");
        tree.make_folder("c");
        WindowSetup setup = cvn::test::fixture_setup(tree.path());
        TestWindow window(setup);
        QVERIFY(window.settle());
        window->switch_location(LEFT, cvn::test::fixture_id(tree.path()));
        QVERIFY(window.settle());

        cvn::ui::DraggableTableWidget* table = window->pane(cvn::PaneId::Left).table();
        table->clearSelection();
        // The Select flag adds the cell to the selection; without it, each call would replace what
        // the earlier ones selected.
        table->setCurrentCell(2, 1, QItemSelectionModel::Select);
        table->setCurrentCell(2, 4, QItemSelectionModel::Select);
        table->setCurrentCell(0, 0, QItemSelectionModel::Select);
        const QList<cvn::PaneRow> expected{{"c", true, "c"}, {"b.txt", false, "b.txt"}};
        QCOMPARE(window->selected_items(LEFT), expected);
    }

    void navigate_up_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("expected");
        QTest::addColumn<bool>("relists");
        QTest::newRow("root stays") << "" << "" << false;
        QTest::newRow("one level leaves the root") << "Reports" << "" << true;
        QTest::newRow("two levels") << "Reports/2026" << "Reports" << true;
        // Slashes at both ends are not levels: "/Reports/2026/" is read as Reports/2026, so one
        // step up is "Reports".
        QTest::newRow("outer slashes") << "/Reports/2026/" << "Reports" << true;
    }

    void navigate_up()
    {
        QFETCH(QString, path);
        cvn::test::TempTree tree;
        tree.make_folder("Reports/2026");
        WindowSetup setup = cvn::test::fixture_setup(tree.path());
        TestWindow window(setup);
        QVERIFY(window.settle());
        window->switch_location(LEFT, cvn::test::fixture_id(tree.path()));
        window->pane(LEFT).state().path = path;
        window->refresh_pane(LEFT);
        QVERIFY(window.settle());
        QCOMPARE(window->pane(cvn::PaneId::Left).up_button()->isEnabled(), !path.isEmpty());
        // Each new listing gets a new request id, so comparing ids shows whether going up asked
        // for one. At the root the id must stay the same.
        const qint64 before = window->pane(LEFT).request_id();

        window->listing_display().navigate_up(LEFT);
        QFETCH(QString, expected);
        QFETCH(bool, relists);
        // Path and id are compared before settle(): both change at once, without waiting for the
        // listing.
        QCOMPARE(window->pane(LEFT).state().path, expected);
        QCOMPARE(window->pane(LEFT).request_id() != before, relists);
        QVERIFY(window.settle());
    }

    // While a search is on, Up ends the search and stays in the folder searched; it does not also
    // climb a level.
    void navigate_up_leaves_search_mode_for_the_folder_searched()
    {
        cvn::test::TempTree tree;
        tree.make_file("Reports/2026/q1.txt");
        WindowSetup setup = cvn::test::fixture_setup(tree.path());
        TestWindow window(setup);
        QVERIFY(window.settle());
        window->switch_location(LEFT, cvn::test::fixture_id(tree.path()));
        window->pane(LEFT).state().path = "Reports/2026";
        window->pane(LEFT).state().search_query = "q1";
        {
            // Blocks the box's signals while the text is set, so that its change handlers do not
            // start a search of their own. The search state is put together by hand here.
            const QSignalBlocker quiet(window->pane(cvn::PaneId::Left).search_box());
            window->pane(cvn::PaneId::Left).search_box()->setText("q1");
        }

        window->listing_display().navigate_up(LEFT);
        QCOMPARE(window->pane(LEFT).state().search_query, QString());
        QCOMPARE(window->pane(cvn::PaneId::Left).search_box()->text(), QString());
        // Still the folder searched, not its parent "Reports".
        QCOMPARE(window->pane(LEFT).state().path, QStringLiteral("Reports/2026"));
        QVERIFY(window.settle());
        QCOMPARE(name_column(window->pane(cvn::PaneId::Left).table()), QStringList{"📄 q1.txt"});
    }

    void join_data()
    {
        QTest::addColumn<QStringList>("parts");
        QTest::addColumn<QString>("joined");
        QTest::newRow("no parts") << QStringList{} << "";
        // The empty part is dropped, "a/" loses its slash, and "/b\c" becomes "b/c", which gives
        // "a/b/c" with single slashes.
        QTest::newRow("empty, trailing and backslashes") << QStringList{"", "a/", "/b\\c"} << "a/b/c";
        QTest::newRow("slashes only") << QStringList{"/", "//", "x"} << "x";
        QTest::newRow("inner separators kept") << QStringList{"bucket/folder", "file.txt"} << "bucket/folder/file.txt";
        // A part made only of separators counts as empty, so nothing is left and the result has no
        // lone slash.
        QTest::newRow("all empty") << QStringList{"", "\\", "/"} << "";
    }

    void join()
    {
        QFETCH(QStringList, parts);
        QFETCH(QString, joined);
        QCOMPARE(cvn::join_provider_path(parts), joined);
    }
};

// The .moc file is included below because the Q_OBJECT class is defined in this .cpp and not in a
// header.
CVN_TEST_MAIN(TestWayfoldListing)
#include "tst_wayfold_listing.moc"
