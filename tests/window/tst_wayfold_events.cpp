// Location switching through the selectors, their refills, the active pane
// and the status line that follows it and ends a held message, and copying a
// pane's path.
#include "cvn/location_ids.h"
#include "cvn/ui/draggable_table_widget.h"
#include "cvn/ui/explorer_pane_frame.h"
#include "cvn/ui/location_selector.h"
#include "cvn/ui/process_status_label.h"
#include "cvn/ui/studio_tool_button.h"
#include "support/fixtures/temp_tree.h"
#include "support/fixtures/test_main.h"
#include "support/fixtures/test_window.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QLineEdit>
#include <QPushButton>

using cvn::test::TestWindow;
using cvn::test::WindowSetup;

namespace {

constexpr cvn::PaneId LEFT = cvn::PaneId::Left;
constexpr cvn::PaneId RIGHT = cvn::PaneId::Right;

bool pane_active(const cvn::Wayfold& window, cvn::PaneId pane)
{
    return window.pane(pane).frame()->property("paneActive").toBool();
}

QPoint row_centre(const cvn::ui::DraggableTableWidget* table, int row)
{
    return table->visualItemRect(table->item(row, 0)).center();
}

// Two user-added folders, "two" holding two files in the left pane and "one"
// holding one in the right, both listed, on a shown window whose left pane is
// active.
struct TwoListedPanes {
    TwoListedPanes() : window(setup())
    {
        window->switch_location(LEFT, cvn::test::manual_id({"Two", two}));
        window->switch_location(RIGHT, cvn::test::manual_id({"One", one}));
        window->show();
        window->activateWindow();
    }

    WindowSetup setup()
    {
        tree.make_file("two/a.txt");
        tree.make_file("two/b.txt");
        tree.make_file("one/c.txt");
        WindowSetup made;
        made.manual_locations = {{"Two", two}, {"One", one}};
        return made;
    }

    QString status() const { return window->status_label->text(); }

    cvn::test::TempTree tree;
    const QString two = tree.make_folder("two");
    const QString one = tree.make_folder("one");
    const QString two_listed = QStringLiteral("2 items in '%1/'").arg(two);
    const QString one_listed = QStringLiteral("1 item in '%1/'").arg(one);
    TestWindow window;
};

}  // namespace

class TestWayfoldEvents : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void copy_path_data()
    {
        QTest::addColumn<cvn::PaneId>("pane");
        QTest::addColumn<bool>("cloud");
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("copied");
        QTest::newRow("local drive root") << LEFT << false << "" << "/";
        QTest::newRow("local subfolder") << LEFT << false << "home/ann" << "/home/ann";
        QTest::newRow("local subfolder, outer slashes") << RIGHT << false << "\\home\\ann\\" << "/home/ann";
        QTest::newRow("cloud root") << RIGHT << true << "" << "/";
        QTest::newRow("cloud folder") << RIGHT << true << "bucket/folder/" << "/bucket/folder";
    }

    void copy_path()
    {
        QFETCH(cvn::PaneId, pane);
        QFETCH(bool, cloud);
        QFETCH(QString, path);
        WindowSetup setup;
        setup.gate = cvn::test::ListingGate::create();
        TestWindow window(setup);
        if (cloud)
            window->set_location(pane, window->locations().get("cloud"));
        window->pane(pane).state().path = path;

        window->pane(pane).widgets().copy_path->click();
        QFETCH(QString, copied);
        QCOMPARE(QGuiApplication::clipboard()->text(), copied);
        QCOMPARE(window->status_label->text(), QStringLiteral("Copied path: %1").arg(copied));
    }

    void copy_path_of_a_user_added_folder()
    {
        cvn::test::TempTree tree;
        WindowSetup setup = cvn::test::fixture_setup(tree.path());
        setup.gate = cvn::test::ListingGate::create();
        TestWindow window(setup);
        window->switch_location(LEFT, cvn::test::fixture_id(tree.path()));
        window->pane(LEFT).widgets().copy_path->click();
        QCOMPARE(QGuiApplication::clipboard()->text(), tree.path());
        window->pane(LEFT).state().path = "Reports/2026";
        window->pane(LEFT).widgets().copy_path->click();
        QCOMPARE(QGuiApplication::clipboard()->text(), tree.path() + "/Reports/2026");
    }

    void rechoosing_the_current_location()
    {
        cvn::test::TempTree tree;
        tree.make_file("Reports/q1.txt");
        const QString id = cvn::test::fixture_id(tree.path());
        WindowSetup setup = cvn::test::fixture_setup(tree.path());
        TestWindow window(setup);
        QVERIFY(window.settle());
        window->switch_location(LEFT, id);
        QVERIFY(window.settle());
        window->open_item(LEFT, window->pane(cvn::PaneId::Left).table()->item(0, 0));
        QVERIFY(window.settle());
        QCOMPARE(window->pane(LEFT).state().path, QStringLiteral("Reports"));

        // In a subfolder: back to the location's root, listed anew.
        Q_EMIT window->pane(cvn::PaneId::Left).selector()->locationChanged(id);
        QCOMPARE(window->pane(LEFT).state().path, QString());
        QVERIFY(window.settle());
        QCOMPARE(window->pane(cvn::PaneId::Left).table()->item(0, 0)->text(), QStringLiteral("📁 Reports"));

        // At the root: nothing happens, not even a new listing.
        const qint64 request = window->pane(LEFT).request_id();
        Q_EMIT window->pane(cvn::PaneId::Left).selector()->locationChanged(id);
        QCOMPARE(window->pane(LEFT).request_id(), request);
        QVERIFY(window->listings().workers().isEmpty());

        // At the root with search results shown, the results stay.
        window->pane(LEFT).state().search_query = "q1";
        Q_EMIT window->pane(cvn::PaneId::Left).selector()->locationChanged(id);
        QCOMPARE(window->pane(LEFT).state().search_query, QStringLiteral("q1"));
        QCOMPARE(window->pane(LEFT).request_id(), request);
    }

    void switching_clears_the_search_and_lists_the_root()
    {
        cvn::test::TempTree tree;
        const QString id = cvn::test::fixture_id(tree.path());
        WindowSetup setup = cvn::test::fixture_setup(tree.path());
        setup.gate = cvn::test::ListingGate::create();
        TestWindow window(setup);
        window->pane(RIGHT).state().path = "home";
        window->pane(RIGHT).state().search_query = "notes";
        window->pane(cvn::PaneId::Right).search_box()->setText("notes");
        const qint64 request = window->pane(RIGHT).request_id();

        Q_EMIT window->pane(cvn::PaneId::Right).selector()->locationChanged(id);
        const cvn::PaneState& pane = window->pane(RIGHT).state();
        QCOMPARE(pane.location.id(), id);
        QCOMPARE(pane.provider, QStringLiteral("local"));
        QCOMPARE(pane.path, QString());
        QCOMPARE(pane.search_query, QString());
        QCOMPARE(window->pane(cvn::PaneId::Right).search_box()->text(), QString());
        QVERIFY(window->pane(RIGHT).request_id() > request);
        QVERIFY(window->listings().workers().contains(window->pane(RIGHT).request_id()));
        QCOMPARE(window->pane(cvn::PaneId::Right).selector()->current_id(), id);

        // An id the registry does not know changes nothing.
        Q_EMIT window->pane(cvn::PaneId::Right).selector()->locationChanged("filesystem:0123456789abcdef01234567");
        QCOMPARE(window->pane(RIGHT).state().location.id(), id);
    }

    void a_selector_refill_never_switches_a_pane()
    {
        // The right pane shows the cloud while its listing is held back.
        WindowSetup setup;
        setup.account = cvn::test::unreachable_account();
        setup.gate = cvn::test::ListingGate::create(cvn::ProviderFactory::builtin(setup.account));
        TestWindow window(setup);
        QCOMPARE(window->pane(cvn::PaneId::Right).selector()->current_id(), QStringLiteral("cloud"));
        const qint64 request = window->pane(RIGHT).request_id();
        // The left pane finds the cloud unreachable: the refill rebuilds both
        // selectors with the cloud marked "(unavailable)"; the right pane must
        // stay where it is.
        window->set_location(LEFT, window->locations().get("cloud"));
        const int workers = window->listings().workers().size();
        window->listing_display().listing_done(
            LEFT, QString(), window->pane(LEFT).request_id(), false,
            QVariant::fromValue(cvn::ListingFailure{cvn::ListingFailure::Kind::offline, "offline", {}}));
        QVERIFY(window->unavailable_locations().contains("cloud"));
        const cvn::ui::LocationSelector* right_selector = window->pane(cvn::PaneId::Right).selector();
        QVERIFY(right_selector->itemText(right_selector->findData("cloud")).endsWith(" (unavailable)"));
        QCOMPARE(right_selector->current_id(), QStringLiteral("cloud"));
        QVERIFY(!window->location_catalogue().ignores_selector_changes());
        QCOMPARE(window->pane(RIGHT).state().location.id(), QStringLiteral("cloud"));
        QCOMPARE(window->pane(RIGHT).request_id(), request);
        // Only the left pane lists again, on the local drive.
        QCOMPARE(window->pane(LEFT).state().location.id(), QStringLiteral("local"));
        QCOMPARE(window->listings().workers().size(), workers + 1);

        // A pick reported while a refill runs (here while the left selector
        // fills) is the refill's own, not the user's.
        bool picked_during_refill = false;
        const QMetaObject::Connection hook = QObject::connect(
            window->pane(LEFT).selector()->model(), &QAbstractItemModel::rowsInserted, &*window, [&] {
                if (picked_during_refill || !window->location_catalogue().ignores_selector_changes())
                    return;
                picked_during_refill = true;
                Q_EMIT window->pane(RIGHT).selector()->locationChanged("local");
            });
        window->location_catalogue().sync_selectors();
        QObject::disconnect(hook);
        QVERIFY(picked_during_refill);
        QCOMPARE(window->pane(RIGHT).state().location.id(), QStringLiteral("cloud"));
    }

    void a_hidden_location_stays_only_where_it_is_shown()
    {
        cvn::test::TempTree tree;
        const QString id = cvn::test::fixture_id(tree.path());
        WindowSetup setup = cvn::test::fixture_setup(tree.path());
        setup.gate = cvn::test::ListingGate::create();
        setup.hidden = {id};
        TestWindow window(setup);
        window->switch_location(LEFT, id);
        window->location_catalogue().sync_selectors();
        QVERIFY(window->pane(cvn::PaneId::Left).selector()->findData(id) >= 0);
        QVERIFY(window->pane(cvn::PaneId::Right).selector()->findData(id) < 0);
    }

    void selectors_group_the_catalogue()
    {
        cvn::test::TempTree backup;
        cvn::test::TempTree added;
        const cvn::ManualLocation fixture{"Added", added.path()};
        WindowSetup setup;
        setup.manual_locations = {fixture};
        setup.offline_backup_root = backup.path();
        setup.gate = cvn::test::ListingGate::create();
        TestWindow window(setup);
        QStringList ids;
        for (const cvn::Location& location : window->ordered_locations())
            ids.append(location.id());
        // Plain local, then provider-exposed local by label, then cloud.
        QCOMPARE(ids, (QStringList{"local", cvn::test::manual_id(fixture),
                                   cvn::offline_backup_location_id(backup.path()), "cloud"}));
        QVERIFY(window->pane(cvn::PaneId::Left).selector()->findData(cvn::test::manual_id(fixture)) >= 0);
        QVERIFY(window->pane(cvn::PaneId::Right).selector()->findData(cvn::offline_backup_location_id(backup.path())) >= 0);
    }

    void labels_sort_with_their_case_folded_in_full()
    {
        cvn::test::TempTree folders;
        const cvn::ManualLocation plain{"Strasse B", folders.make_folder("b")};
        const cvn::ManualLocation sharp{"Straße A", folders.make_folder("a")};
        const cvn::ManualLocation capital{"STRASSE C", folders.make_folder("c")};
        WindowSetup setup;
        setup.manual_locations = {plain, capital, sharp};
        setup.gate = cvn::test::ListingGate::create();
        TestWindow window(setup);
        QStringList labels;
        for (const cvn::Location& location : window->ordered_locations()) {
            if (location.id().startsWith("manual:"))
                labels.append(location.label());
        }
        QCOMPARE(labels, (QStringList{"Straße A (local/mounted)", "Strasse B (local/mounted)",
                                      "STRASSE C (local/mounted)"}));
    }

    void the_active_pane_follows_the_user_not_the_code()
    {
        cvn::test::TempTree tree;
        tree.make_file("a.txt");
        tree.make_file("b.txt");
        WindowSetup setup = cvn::test::fixture_setup(tree.path());
        TestWindow window(setup);
        window->switch_location(LEFT, cvn::test::fixture_id(tree.path()));
        window->switch_location(RIGHT, cvn::test::fixture_id(tree.path()));
        QVERIFY(window.settle());
        window->show();
        window->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&*window));
        QCOMPARE(window->active_pane(), LEFT);
        QVERIFY(pane_active(*window, LEFT));
        QVERIFY(!pane_active(*window, RIGHT));

        // A mouse selection in the right pane makes it active.
        QTest::mouseClick(window->pane(cvn::PaneId::Right).table()->viewport(), Qt::LeftButton, {}, row_centre(window->pane(cvn::PaneId::Right).table(), 1));
        QCOMPARE(window->active_pane(), RIGHT);
        QTRY_VERIFY(pane_active(*window, RIGHT));
        QVERIFY(!pane_active(*window, LEFT));

        // A selection made by code in the left table, which lacks the focus, does not.
        window->pane(cvn::PaneId::Right).table()->setFocus();
        window->pane(cvn::PaneId::Left).table()->selectRow(0);
        QCOMPARE(window->active_pane(), RIGHT);

        // Keyboard selection in the focused left table does.
        window->pane(cvn::PaneId::Left).table()->setFocus();
        QTRY_VERIFY(window->pane(cvn::PaneId::Left).table()->hasFocus());
        QTest::keyClick(window->pane(cvn::PaneId::Left).table(), Qt::Key_Down);
        QCOMPARE(window->active_pane(), LEFT);
        QTRY_VERIFY(pane_active(*window, LEFT));
        window->hide();
    }

    void the_status_line_follows_the_active_pane()
    {
        TwoListedPanes panes;
        TestWindow& window = panes.window;
        QVERIFY(window.settle());
        // A relisting by code, as after a transfer, leaves the line to the active pane.
        window->refresh_pane(RIGHT);
        QVERIFY(window.settle());
        QCOMPARE(window->active_pane(), LEFT);
        QCOMPARE(panes.status(), panes.two_listed);

        window->set_active_pane(RIGHT);
        QCOMPARE(panes.status(), panes.one_listed);
        window->set_active_pane(LEFT);
        QCOMPARE(panes.status(), panes.two_listed);

        // A pane's own Refresh button makes it the active one.
        window->pane(RIGHT).widgets().refresh->click();
        QVERIFY(window.settle());
        QCOMPARE(window->active_pane(), RIGHT);
        QCOMPARE(panes.status(), panes.one_listed);
    }

    void a_held_message_ends_when_the_user_starts_something_else_data()
    {
        QTest::addColumn<QString>("action");
        QTest::addColumn<cvn::PaneId>("active");
        QTest::newRow("a key in the active pane") << "select all" << LEFT;
        QTest::newRow("a click in the other pane") << "click right" << RIGHT;
        QTest::newRow("a Studio opened") << "studio" << LEFT;
        QTest::newRow("a location chosen from a selector's list") << "choose" << LEFT;
    }

    void a_held_message_ends_when_the_user_starts_something_else()
    {
        QFETCH(QString, action);
        QFETCH(cvn::PaneId, active);
        TwoListedPanes panes;
        TestWindow& window = panes.window;
        QVERIFY(window.settle());
        const QString held = QStringLiteral("Transfer failed.");
        window->show_status(held, cvn::ui::StatusKind::failure);
        window->refresh_pane(LEFT);
        QVERIFY(window.settle());
        QCOMPARE(panes.status(), held);

        QString expected = active == LEFT ? panes.two_listed : panes.one_listed;
        if (action == QLatin1String("select all")) {
            QTest::keyClick(window->pane(LEFT).table(), Qt::Key_A, Qt::ControlModifier);
        } else if (action == QLatin1String("click right")) {
            cvn::ui::DraggableTableWidget* table = window->pane(RIGHT).table();
            QTest::mouseClick(table->viewport(), Qt::LeftButton, {}, row_centre(table, 0));
        } else if (action == QLatin1String("studio")) {
            QTest::mouseClick(window->btn_calc_tool, Qt::LeftButton);
        } else {
            // The list is a popup of its own: no press in the window comes first.
            cvn::ui::LocationSelector* selector = window->pane(LEFT).selector();
            Q_EMIT selector->activated(selector->findData(cvn::test::manual_id({"One", panes.one})));
            QVERIFY(window.settle());
            expected = panes.one_listed;
        }
        QCOMPARE(window->active_pane(), active);
        QCOMPARE(panes.status(), expected);
        QCOMPARE(window->status_label->kind(), cvn::ui::StatusKind::success);
    }
};

CVN_TEST_MAIN(TestWayfoldEvents)
#include "tst_wayfold_events.moc"
