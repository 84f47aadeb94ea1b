// The pane's context menu and keys: which entries a row, empty space, the
// cloud's top level and its trash offer, the Studio entries each suffix
// brings, the selection a right-click makes, and the keys on the window and on
// a table.
#include "cvn/file_suffix.h"
#include "cvn/ui/draggable_table_widget.h"
#include "support/fixtures/pane_fixture.h"
#include "support/fixtures/test_main.h"
#include "window/panes/pane_menu.h"
#include "window/studio_host/studio_suffixes.h"

using cvn::PaneMenuEntry;
using cvn::test::TestWindow;
using cvn::test::TwoFolders;
using cvn::ui::PaneCommand;

namespace {

// Checks the pane menu at two levels: as entries computed from plain conditions, and as entries a
// live window returns for a point in a table. Menu entries are turned into strings, so one list
// comparison covers wording, order, separators and the enabled state. The later tests run commands
// and send key presses, then look at the clipboard, the selection and the files on disk. Work
// started by a command or a refresh has to finish before the next step reads or selects rows.
constexpr cvn::PaneId LEFT = cvn::PaneId::Left;
constexpr cvn::PaneId RIGHT = cvn::PaneId::Right;
const QString SEPARATOR = QStringLiteral("—");

// The entries as texts, a separator as "—" and a disabled entry in brackets.
QStringList texts(const QList<PaneMenuEntry>& entries)
{
    QStringList shown;
    // A missing command is tested first, so such an entry shows as a separator whatever its text
    // or enabled flag says.
    for (const PaneMenuEntry& entry : entries)
        shown.append(!entry.command ? SEPARATOR : entry.enabled ? entry.text : QLatin1Char('[') + entry.text + ']');
    return shown;
}

// The point is in viewport coordinates, as the menu calls expect. The table needs at least one
// row, because item(0, 0) is null in an empty one.
QPoint first_row(cvn::Wayfold& window, cvn::PaneId pane)
{
    return window.table(pane)->visualItemRect(window.table(pane)->item(0, 0)).center();
}

// Rows of the built-in drive at `path`, made by hand: no server is needed
// for what the menu offers.
void show_cloud_rows(cvn::Wayfold& window, const QString& path, const QList<std::pair<QString, bool>>& rows)
{
    window.set_location(RIGHT, window.locations().get(QString::fromLatin1(cvn::CLOUD_ID)));
    window.pane(RIGHT).state().path = path;
    // Rows of an earlier call must go first, or first_row() would still point at the old row when
    // a test shows a second folder.
    window.table(RIGHT)->setRowCount(0);
    for (const auto& [name, is_dir] : rows) {
        cvn::ProviderItem item;
        item.name = name;
        item.is_dir = is_dir;
        // The empty path gets no slash: "alpha" at the top level stays "alpha", while "photo.JPG"
        // in folder "a/b" becomes "a/b/photo.JPG".
        item.path = path.isEmpty() ? name : path + '/' + name;
        window.listing_display().add_row(window.table(RIGHT), item);
    }
}

}  // namespace

class TestWayfoldPaneMenu : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void studio_entries_follow_the_suffix_data()
    {
        // Qt Test runs this slot before the one of the same name without _data, then calls that
        // one once for each row. Column names and types must match its QFETCH lines.
        QTest::addColumn<QString>("name");
        QTest::addColumn<QStringList>("studio_entries");
        QTest::newRow("an image in capitals")
            << "photo.JPG" << QStringList{"▤ Open in Document Tool", "▧ Open in Image Tool"};
        QTest::newRow("a PDF") << "report.pdf" << QStringList{"Open in Folivo"};
        QTest::newRow("a Word file") << "letter.docx" << QStringList{"▤ Open in Document Tool", "Open in Folivo"};
        QTest::newRow("a ZIP") << "Archive.zip" << QStringList{"▣ Extract Here"};
        // The only dot in ".png" leads the name, so it counts as a hidden file's name and brings
        // no image entry.
        QTest::newRow("a dot file") << ".png" << QStringList{};
        QTest::newRow("no suffix") << "Makefile" << QStringList{};
    }

    void studio_entries_follow_the_suffix()
    {
        QFETCH(QString, name);
        QFETCH(QStringList, studio_entries);
        cvn::PaneMenuConditions conditions;
        conditions.row_clicked = true;
        conditions.file_clicked = true;
        conditions.suffix = cvn::file_suffix(name);
        const QStringList all = texts(cvn::pane_menu_entries(conditions));
        // The full menu also holds general entries, so only these four texts are kept. They are
        // collected in menu order, which makes the comparison check order too. A disabled entry
        // has brackets around its text, matches none of the four and would be missing from the
        // result.
        const QStringList studio{"▤ Open in Document Tool", "Open in Folivo", "▧ Open in Image Tool", "▣ Extract Here"};
        QStringList offered;
        for (const QString& text : all) {
            if (studio.contains(text))
                offered.append(text);
        }
        QCOMPARE(offered, studio_entries);
    }

    void a_right_click_selects_the_row_alone_and_offers_its_entries()
    {
        TwoFolders panes;
        panes.left.make_file("a.txt");
        panes.left.make_file("b.txt");
        panes.left.make_file("c.txt");
        QVERIFY(panes.relist());
        TestWindow& window = panes.window();
        // The right pane is made active first, so the later check for LEFT can only pass if the
        // right-click changed it.
        window->set_active_pane(RIGHT);
        QCOMPARE(cvn::test::select(*window, LEFT, {"a.txt", "b.txt"}), 2);

        // A row of the selection keeps it.
        window->context_menu_entries(LEFT, cvn::test::row_centre(*window, LEFT, "b.txt"));
        QCOMPARE(window->selected_items(LEFT).size(), 2);
        QCOMPARE(window->active_pane(), LEFT);

        const QList<PaneMenuEntry> entries =
            window->context_menu_entries(LEFT, cvn::test::row_centre(*window, LEFT, "c.txt"));
        // "c.txt" was outside the selection of two, so the right-click replaced that selection
        // instead of adding a third row.
        QCOMPARE(window->selected_items(LEFT).size(), 1);
        QCOMPARE(window->selected_items(LEFT).at(0).name, QStringLiteral("c.txt"));
        QCOMPARE(texts(entries),
                 (QStringList{"📁 Create New Folder", "✏ Rename", "🗑 Delete", "📋 Copy", "✂ Cut",
                              "🔎 Open / Preview", "[▤ Open in Document Tool]", "▣ Compress to ZIP", SEPARATOR,
                              "🗑 View Trash"}));

        // Two pixels above the viewport's bottom edge, far below the three short rows, so the
        // point hits no row.
        const QPoint below(5, window->table(LEFT)->viewport()->height() - 2);
        QCOMPARE(texts(window->context_menu_entries(LEFT, below)),
                 (QStringList{"📁 Create New Folder", SEPARATOR, "🗑 View Trash"}));
        // The same point is asked again after a copy, so the Paste entry comes from the filled
        // clipboard and not from the place clicked.
        window->copy_selection(LEFT);
        QCOMPARE(texts(window->context_menu_entries(LEFT, below)),
                 (QStringList{"📁 Create New Folder", "📌 Paste", SEPARATOR, "🗑 View Trash"}));
    }

    void the_cloud_top_level_and_its_trash_offer_only_what_fits()
    {
        TwoFolders panes;
        TestWindow& window = panes.window();
        // An empty path is the cloud's top level, where the row "alpha" offers Copy but neither
        // Rename nor Delete.
        show_cloud_rows(*window, "", {{"alpha", true}});
        QCOMPARE(texts(window->context_menu_entries(RIGHT, first_row(*window, RIGHT))),
                 (QStringList{"📋 Copy", SEPARATOR, "🗑 View Trash"}));

        show_cloud_rows(*window, "alpha/.wayfold-trash/20261216-101500", {{"photo.JPG", false}});
        QCOMPARE(texts(window->context_menu_entries(RIGHT, first_row(*window, RIGHT))),
                 (QStringList{"↩ Restore to Original Location", "✕ Permanently Delete", SEPARATOR,
                              "🔎 Open / Preview", "[▤ Open in Document Tool]", "[▧ Open in Image Tool]", SEPARATOR,
                              "🗑 View Trash"}));
    }

    void copy_cut_and_paste_from_the_menu_move_files()
    {
        TwoFolders panes;
        panes.left.make_file("copied.txt", "c");
        panes.left.make_file("cut.txt", "x");
        QVERIFY(panes.relist());
        TestWindow& window = panes.window();
        QCOMPARE(cvn::test::select(*window, LEFT, {"copied.txt"}), 1);
        window->run_pane_command(LEFT, PaneCommand::copy, true);
        window->run_pane_command(RIGHT, PaneCommand::paste, true);
        // The first paste must be finished before the next selection and cut change what the
        // window works on.
        QVERIFY(cvn::test::idle(window));
        QCOMPARE(cvn::test::select(*window, LEFT, {"cut.txt"}), 1);
        window->run_pane_command(LEFT, PaneCommand::cut, true);
        window->run_pane_command(RIGHT, PaneCommand::paste, true);
        QVERIFY(cvn::test::idle(window));
        // Copying leaves "copied.txt" in both folders, while cutting leaves "cut.txt" only in the
        // right one.
        QCOMPARE(cvn::test::entries(panes.right.path()), (QStringList{"copied.txt", "cut.txt"}));
        QCOMPARE(cvn::test::entries(panes.left.path()), QStringList{"copied.txt"});
    }

    void keys_act_on_the_active_pane_from_the_window_and_on_their_own_from_a_table()
    {
        TwoFolders panes;
        panes.left.make_file("a.txt");
        panes.right.make_file("r1.txt");
        panes.right.make_file("r2.txt");
        QVERIFY(panes.relist());
        TestWindow& window = panes.window();
        window->set_active_pane(RIGHT);
        // The key goes to the window, not to a table, so the active pane decides: both right rows
        // are selected and the left "a.txt" is not.
        QTest::keyClick(&*window, Qt::Key_A, Qt::ControlModifier);
        QCOMPARE(window->selected_items(RIGHT).size(), 2);
        QCOMPARE(window->selected_items(LEFT).size(), 0);

        // A table's own keys name its pane, whichever pane is active.
        QCOMPARE(cvn::test::select(*window, LEFT, {"a.txt"}), 1);
        QTest::keyClick(window->table(LEFT), Qt::Key_C, Qt::ControlModifier);
        QVERIFY(window->clipboard().entry());
        // This "left" is also the baseline for Ctrl+Shift+C below: with "r1.txt" selected on the
        // right, a copy made there would change it to "right".
        QCOMPARE(window->clipboard().entry()->pane, QStringLiteral("left"));

        // Shift+F5 refreshes; Shift+Delete and Ctrl+Shift+C do nothing.
        const qint64 before = window->pane(RIGHT).request_id();
        QTest::keyClick(&*window, Qt::Key_F5, Qt::ShiftModifier);
        QVERIFY(window->pane(RIGHT).request_id() != before);
        // The refreshed listing must have arrived before "r1.txt" is selected, or the rows could
        // be replaced under the selection.
        QVERIFY(window.settle());
        QCOMPARE(cvn::test::select(*window, RIGHT, {"r1.txt"}), 1);
        QTest::keyClick(&*window, Qt::Key_C, Qt::ControlModifier | Qt::ShiftModifier);
        QCOMPARE(window->clipboard().entry()->pane, QStringLiteral("left"));
        QTest::keyClick(&*window, Qt::Key_Delete, Qt::ShiftModifier);
        QVERIFY(panes.right.exists("r1.txt"));

        // Alt+Up leaves a folder.
        panes.right.make_file("sub/s.txt");
        QVERIFY(cvn::test::open_folder(window, RIGHT, "sub"));
        QTest::keyClick(window->table(RIGHT), Qt::Key_Up, Qt::AltModifier);
        QVERIFY(window.settle());
        // The pane's path is relative to its location, so going up from "sub" gives an empty
        // string.
        QCOMPARE(window->pane(RIGHT).state().path, QString());
    }
};

CVN_TEST_MAIN(TestWayfoldPaneMenu)
#include "tst_wayfold_pane_menu.moc"
