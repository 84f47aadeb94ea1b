// Discovered folders and drives in the window, through a scripted discovery
// service: when it starts, what its results register, mark unavailable or
// refuse, the pane restores held for it, Rescan and the status words.
#include "window/wayfold.h"

#include "cvn/location_ids.h"
#include "cvn/ui/draggable_table_widget.h"
#include "cvn/ui/location_selector.h"
#include "support/fixtures/temp_tree.h"
#include "support/fixtures/test_main.h"
#include "support/fixtures/test_window.h"

#include <QElapsedTimer>

using cvn::Location;
using cvn::PaneId;
using cvn::test::TempTree;
using cvn::test::TestWindow;
using cvn::test::WindowSetup;

namespace {

constexpr PaneId LEFT = PaneId::Left;
constexpr PaneId RIGHT = PaneId::Right;
const QString UNAVAILABLE = QStringLiteral("This location is currently unavailable.");

// The id is derived from the root, so two calls with the same path name the same location in
// different runs. The label plays no part in it.
Location discovered(const QString& root, const QString& label = QStringLiteral("Dropbox - Business"))
{
    return Location(cvn::filesystem_location_id(root), label, cvn::LOCAL_BACKEND, root, QStringLiteral("Dropbox"),
                    QStringLiteral("Dropbox info.json"));
}

// A null string means that the id is not offered, which is how the hiding test sees a location
// leave the selector.
QString offered_text(const cvn::Wayfold& window, PaneId pane, const QString& id)
{
    const cvn::ui::LocationSelector* selector = window.pane(pane).selector();
    const int index = selector->findData(id);
    return index < 0 ? QString() : selector->itemText(index);
}

// What the preferences would hold for a pane. `path` is relative to the location's root, so "sub"
// stands for the folder of that name inside it.
cvn::PaneRecord record_of(const Location& location, const QString& path)
{
    return {location.id(), location.backend(), location.root(), path};
}

}  // namespace

// The scripted service finds nothing by itself: it counts its starts, and finish() hands the
// window the list a run is to report. A run therefore lasts until the test ends it, which lets a
// test act in the middle of one. Most checks follow finish() directly, as the window takes the
// result in during that call; settle() is needed only for the listings that come of it.
class TestWayfoldDiscovery : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void the_first_run_starts_after_construction_and_ends_checking()
    {
        TestWindow window;
        QCOMPARE(window.discovery()->starts(), 0);
        // A run that is planned but not started already counts as running, which is why the local
        // drive reads "Checking…" with no start counted.
        QVERIFY(window->is_discovery_running());
        const Location local = window->locations().get(cvn::LOCAL_ID);
        QCOMPARE(window->location_status(local), QString("Checking…"));
        // A rescan while the first run is pending asks nothing.
        window->rescan_locations();
        QCOMPARE(window.discovery()->starts(), 0);

        // The first start hangs on a timer, so events must run for the whole delay; the 150 ms on
        // top are slack for a slow machine. Exactly one start afterwards shows that the earlier
        // rescan was not queued.
        QTest::qWait(int(cvn::DISCOVERY_START_DELAY.count()) + 150);
        QCOMPARE(window.discovery()->starts(), 1);
        window.discovery()->finish({});
        QVERIFY(!window->is_discovery_running());
        QCOMPARE(window->location_status(local), QString("Available"));
    }

    // A container's "/" is overlay and may be filtered out of the drives: a
    // run that does not report it must leave the local drive alone.
    void the_local_drive_stays_available_whatever_a_run_reports()
    {
        TestWindow window;
        QVERIFY(window.settle());
        window.discovery()->finish({});
        QVERIFY(!window->unavailable_locations().contains(cvn::LOCAL_ID));
        QCOMPARE(window->table(LEFT)->empty_message(), QString());
        QVERIFY(window->table(LEFT)->rowCount() > 0);
    }

    void a_location_missing_from_the_next_run_becomes_unavailable()
    {
        TempTree dropbox;
        dropbox.make_file("plan.txt", "x");
        const Location business = discovered(dropbox.path());
        WindowSetup setup;
        // Holds the folder's listings, so one is running when the run misses it.
        setup.gate = cvn::test::ListingGate::holding_roots({dropbox.path()}, cvn::ProviderFactory::builtin({}));
        TestWindow window(setup);
        QVERIFY(window.settle());
        window.discovery()->finish({business});
        QCOMPARE(offered_text(*window, LEFT, business.id()), business.label());
        QCOMPARE(window->location_status(business), QString("Available"));

        window->switch_location(LEFT, business.id());
        // Without this wait the run could end before the listing had begun, and the late answer
        // tested below would not exist.
        QVERIFY(setup.gate->wait_until_waiting(1));
        window->rescan_locations();
        QVERIFY(window->is_discovery_running());
        // An empty report misses the folder. It stays registered and offered, now as "Dropbox -
        // Business (unavailable)", and the pane stays on it with the message in place of rows.
        window.discovery()->finish({});

        QVERIFY(window->unavailable_locations().contains(business.id()));
        QCOMPARE(window->location_status(business), QString("Unavailable"));
        QCOMPARE(offered_text(*window, LEFT, business.id()), business.label() + " (unavailable)");
        QCOMPARE(window->table(LEFT)->empty_message(), UNAVAILABLE);
        QVERIFY(window->table(LEFT)->isEnabled());
        // The listing that was running is dropped when it ends.
        setup.gate->open();
        QVERIFY(window.settle());
        QCOMPARE(window->table(LEFT)->rowCount(), 0);
        QCOMPARE(window->table(LEFT)->empty_message(), UNAVAILABLE);

        // Reported again, it is available again.
        window->rescan_locations();
        window.discovery()->finish({business});
        QVERIFY(!window->unavailable_locations().contains(business.id()));
    }

    void a_reported_id_under_another_root_counts_as_not_reported()
    {
        TempTree first;
        TempTree other;
        TestWindow window;
        QVERIFY(window.settle());
        const Location business = discovered(first.path());
        window.discovery()->finish({business});
        window->rescan_locations();
        // Carries the id made from the first folder's path with the second folder as its root, a
        // pair that discovered() never gives.
        const Location moved(business.id(), business.label(), cvn::LOCAL_BACKEND, other.path(), "Dropbox");
        window.discovery()->finish({moved});
        // The registered location keeps its first root. Taking the new one would silently point
        // panes and saved records with this id at another folder.
        QCOMPARE(window->locations().get(business.id()), business);
        QVERIFY(window->unavailable_locations().contains(business.id()));
        QVERIFY(!window->is_discovery_running());
    }

    void a_pane_saved_on_a_discovered_folder_waits_for_discovery_data()
    {
        QTest::addColumn<bool>("navigated");
        QTest::newRow("untouched: restored once reported") << false;
        QTest::newRow("navigated meanwhile: stays where the user went") << true;
    }

    void a_pane_saved_on_a_discovered_folder_waits_for_discovery()
    {
        QFETCH(bool, navigated);
        TempTree drive;
        drive.make_file("sub/report.txt", "x");
        const Location business = discovered(drive.path(), "Google Drive");
        WindowSetup setup;
        // Saved under the pane's name, with the id of a location the window does not know until a
        // run reports it.
        setup.last_panes = {{"left", record_of(business, "sub")}};
        TestWindow window(setup);
        // Until the report comes, the pane shows the local drive and its restore is kept as
        // pending, so it can be used meanwhile.
        QCOMPARE(window->pane(LEFT).state().location.id(), QString("local"));
        QVERIFY(window->pane_restore().pending_pane_restore().contains(LEFT));
        QVERIFY(window.settle());
        if (navigated) {
            // Opening an item of the local drive is the user's own step; from then on the saved
            // place must no longer replace what the pane shows.
            window->open_item(LEFT, window->table(LEFT)->item(0, 0));
            QVERIFY(window.settle());
        }
        const QString went = window->pane(LEFT).state().path;

        window.discovery()->finish({business});
        // The pending restore is cleared in both cases, carried out or given up, so a later run
        // cannot move the pane.
        QVERIFY(window->pane_restore().pending_pane_restore().isEmpty());
        QVERIFY(window.settle());
        if (navigated) {
            QCOMPARE(window->pane(LEFT).state().location.id(), QString("local"));
            QCOMPARE(window->pane(LEFT).state().path, went);
        } else {
            QCOMPARE(window->pane(LEFT).state().location, business);
            QCOMPARE(window->pane(LEFT).state().path, QString("sub"));
            // The one row is report.txt, the only file in "sub"; the drive's root would have shown
            // the folder instead.
            QCOMPARE(window->table(LEFT)->rowCount(), 1);
        }
    }

    void a_pane_saved_on_a_drive_no_run_reports_stays_at_its_default()
    {
        TempTree drive;
        const Location gone = discovered(drive.path(), "KINGSTON");
        WindowSetup setup;
        setup.last_panes = {{"left", record_of(gone, "")}};
        TestWindow window(setup);
        // The run ends without the drive, which settles the restore: it is not kept for a later
        // run. The saved record alone does not register the location either.
        window.discovery()->finish({});
        QVERIFY(window->pane_restore().pending_pane_restore().isEmpty());
        QCOMPARE(window->pane(LEFT).state().location.id(), QString("local"));
        QVERIFY(!window->locations().contains(gone.id()));
    }

    void rescan_relists_the_cloud_panes()
    {
        TestWindow window;
        QVERIFY(window.settle());
        // Waits for the delayed first start, so that the rescan below is counted as the second
        // one.
        QTRY_COMPARE(window.discovery()->starts(), 1);
        window.discovery()->finish({});
        // A new listing gives the pane a new request id, so equal ids before and after show that
        // none was asked for.
        const qint64 left_request = window->pane(LEFT).request_id();
        const qint64 right_request = window->pane(RIGHT).request_id();
        window->rescan_locations();
        QVERIFY(window->is_discovery_running());
        QCOMPARE(window.discovery()->starts(), 2);
        // Without a configured cloud both panes are local: neither is relisted.
        QCOMPARE(window->pane(LEFT).request_id(), left_request);
        QCOMPARE(window->pane(RIGHT).request_id(), right_request);
        window->rescan_locations();
        // Still two: a rescan during a running one starts nothing more.
        QCOMPARE(window.discovery()->starts(), 2);
    }

    void hiding_a_location_is_stored_and_leaves_the_selectors()
    {
        TempTree folder;
        const Location business = discovered(folder.path());
        TestWindow window;
        window.discovery()->finish({business});
        window->toggle_location_hidden(business.id());
        QVERIFY(window->preferences().hidden.contains(business.id()));
        // A second Preferences object reads the file again, which shows that the change was
        // written at once and not only kept in the window's memory.
        QVERIFY(cvn::Preferences(window.preferences_path()).hidden.contains(business.id()));
        QCOMPARE(offered_text(*window, LEFT, business.id()), QString());
        window->toggle_location_hidden(business.id());
        QVERIFY(!window->preferences().hidden.contains(business.id()));
        QCOMPARE(offered_text(*window, LEFT, business.id()), business.label());
    }

    // The program's own service on this machine: its first run ends within
    // its two deadlines and reports "/" as the local drive.
    void the_real_service_runs_once_the_window_stands()
    {
        WindowSetup setup;
        setup.real_discovery = true;
        TestWindow window(setup);
        QVERIFY(window->is_discovery_running());
        // The real run works outside the test's control, so it is waited for with events running;
        // the limit of 8 s turns a hanging run into a failure.
        QTRY_VERIFY_WITH_TIMEOUT(!window->is_discovery_running(), 8000);
        QVERIFY(!window->unavailable_locations().contains(cvn::LOCAL_ID));
        QCOMPARE(window->locations().get(cvn::LOCAL_ID).root(), QString("/"));
    }

        void status_words_of_the_other_locations()
    {
        TempTree folder;
        TestWindow window(cvn::test::fixture_setup(folder.path()));
        QVERIFY(window.settle());
        const Location manual = window->locations().get(cvn::test::fixture_id(folder.path()));
        QCOMPARE(window->location_status(manual), QString("Configured (checked when opened)"));
        QCOMPARE(window->location_status(window->locations().get(cvn::CLOUD_ID)), QString("Not configured"));
        // This location is in neither the window's list nor the connection store, yet asking for
        // its status must give a word: a cloud connection nobody knows reads "Offline".
        const Location unknown(cvn::connection_location_id("nope"), "Gone", cvn::CLOUD_BACKEND, "nope");
        QCOMPARE(window->location_status(unknown), QString("Offline"));
    }
};

CVN_TEST_MAIN(TestWayfoldDiscovery)
#include "tst_wayfold_discovery.moc"
