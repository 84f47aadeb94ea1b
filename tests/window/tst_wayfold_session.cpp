// The session across starts: a round trip on a user-added folder and the
// built-in cloud on s3rver, saved records that are refused or held, a
// corrupted file, and a start-up that a hung folder must not hold. (The
// save at close, a failed one included, is the shut-down's test.)
#include "window/wayfold.h"

#include "cvn/location_ids.h"
#include "cvn/ui/draggable_table_widget.h"
#include "storage/discovery/bounded_folder_check.h"
#include "support/fakes/blocking_gate.h"
#include "support/fixtures/temp_tree.h"
#include "support/fixtures/test_main.h"
#include "support/fixtures/test_window.h"
#include "support/s3/cloud_account_server.h"

#include <QElapsedTimer>
#include <QFileInfo>

using cvn::PaneId;
using cvn::PaneRecord;
using cvn::test::TempTree;
using cvn::test::TestWindow;
using cvn::test::WindowSetup;

namespace {

// Short names for the two panes, since the tests below check them separately.
constexpr PaneId LEFT = PaneId::Left;
constexpr PaneId RIGHT = PaneId::Right;
// Fits the offscreen test screen, above the smallest size a load keeps.
const QSize SAVED_SIZE(700, 540);

// The record expected for a pane on a local folder: the id derived from the root, the "local"
// backend, the root, and a path relative to that root. It serves both as the expected value after
// a save and as a saved record to start from.
PaneRecord fixture_record(const QString& root, const QString& path)
{
    return {cvn::test::fixture_id(root), "local", root, path};
}

// Escapes a path for use inside a JSON string. Backslashes are doubled before quotes are escaped:
// in the other order a"b would first become a\"b and then a\\"b, whose quote ends the string
// early. Control characters are left as they are.
QString json_text(const QString& text)
{
    return QString(text).replace("\\", "\\\\").replace("\"", "\\\"");
}

}  // namespace

// Each test describes a start with a WindowSetup and builds a TestWindow from it. Saved records
// reach the window in two ways: as values in last_panes, or as raw preferences text where the
// parsing itself is under test.
class TestWayfoldSession : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void each_pane_reopens_where_it_was_left()
    {
        const cvn::test::CloudAccountServer server(cvn::test::S3Backend::s3rver, {"bucket"});
        server.put("bucket", "a/x.txt", "x");
        TempTree folder;
        folder.make_file("sub/inner.txt", "y");
        WindowSetup setup = cvn::test::fixture_setup(folder.path());
        setup.account = server.settings();

        QString saved_at;
        {
            // The first window lives only in this block, so it is destroyed before the second is
            // built. Just the path of its preferences file is carried out, and what was saved is
            // read back from disk.
            TestWindow first(setup);
            QVERIFY(first.settle());
            first->set_location(LEFT, first->locations().get(cvn::test::fixture_id(folder.path())));
            // The path is written straight into the pane's state, relative to the location set
            // just before. Both panes are listed at their new places by the refresh_all below, and
            // settle waits for that before the session is saved.
            first->pane(LEFT).state().path = "sub";
            first->set_location(RIGHT, first->locations().get(cvn::CLOUD_ID));
            first->pane(RIGHT).state().path = "bucket/a";
            first->listing_display().refresh_all();
            first->resize(SAVED_SIZE);
            QVERIFY(first.settle());
            first->save_session();
            saved_at = first.preferences_path();
        }
        const cvn::Preferences saved(saved_at);
        QCOMPARE(saved.last_panes.value("left"), fixture_record(folder.path(), "sub"));
        // A cloud pane is saved with the account's username as its root, and its path begins with
        // the bucket's name.
        QCOMPARE(saved.last_panes.value("right"), (PaneRecord{"cloud", "cloud", server.settings().username, "bucket/a"}));

        // The setup still holds the same account and user-added folder, so the ids in the saved
        // records can be found again by the second window.
        setup.last_panes = saved.last_panes;
        setup.window_size = saved.window_size;
        TestWindow second(setup);
        QCOMPARE(second->size(), SAVED_SIZE);
        // These checks come before settle on purpose: locations and paths must be in place as soon
        // as the window is built, with no restore left pending. Only the row counts need the
        // listings, one file in each folder.
        QCOMPARE(second->pane(LEFT).state().location.id(), cvn::test::fixture_id(folder.path()));
        QCOMPARE(second->pane(LEFT).state().path, QString("sub"));
        QCOMPARE(second->pane(RIGHT).state().location.id(), QString("cloud"));
        QCOMPARE(second->pane(RIGHT).state().path, QString("bucket/a"));
        QVERIFY(second->pane_restore().pending_pane_restore().isEmpty());
        QVERIFY(second.settle());
        QCOMPARE(second->table(LEFT)->rowCount(), 1);
        QCOMPARE(second->table(RIGHT)->rowCount(), 1);
    }

    void records_that_no_longer_fit_are_refused_data()
    {
        // The temporary folder does not exist yet when the rows are made, so "fixture" stands for
        // its id and root, and the test puts in the real values.
        QTest::addColumn<QString>("location_id");
        QTest::addColumn<QString>("root");  // "fixture": the user-added folder
        QTest::addColumn<QString>("path");
        QTest::addColumn<bool>("restored");
        QTest::newRow("control: a folder that is there") << "fixture" << "fixture" << "sub" << true;
        QTest::newRow("a step out of the root") << "fixture" << "fixture" << "../.." << false;
        QTest::newRow("a folder that is gone") << "fixture" << "fixture" << "gone" << false;
        // The id alone is not enough: "local" is a registered location, but the record's root has
        // to match as well.
        QTest::newRow("the same id under another root") << "local" << "/nowhere" << "" << false;
        QTest::newRow("the built-in cloud, not configured") << "cloud" << "Yarrow58" << "bucket" << false;
        QTest::newRow("a location not registered") << "filesystem:0123456789abcdef01234567" << "/mnt/x" << "" << false;
    }

    void records_that_no_longer_fit_are_refused()
    {
        QFETCH(QString, location_id);
        QFETCH(QString, root);
        QFETCH(QString, path);
        QFETCH(bool, restored);
        TempTree folder;
        folder.make_folder("sub");
        TestWindow window(cvn::test::fixture_setup(folder.path()));
        QVERIFY(window.settle());
        const QString id = location_id == "fixture" ? cvn::test::fixture_id(folder.path()) : location_id;
        const QString backend = location_id == "cloud" ? "cloud" : "local";
        // A copy, not a reference: the state is changed in place, and a reference would compare
        // the pane with itself after the restore.
        const cvn::PaneState before = window->pane(LEFT).state();

        // The result and the pane are checked together, because a refused record must also leave
        // the location and path untouched.
        QCOMPARE(window->pane_restore().restore_pane(LEFT, {id, backend, root == "fixture" ? folder.path() : root, path}), restored);
        const cvn::PaneState& after = window->pane(LEFT).state();
        if (restored) {
            QCOMPARE(after.location.id(), id);
            QCOMPARE(after.path, path);
        } else {
            QCOMPARE(after.location, before.location);
            QCOMPARE(after.path, before.path);
        }
    }

    void a_pane_saved_on_a_removed_connection_starts_at_its_default()
    {
        WindowSetup setup;
        setup.last_panes = {{"left", {cvn::connection_location_id("abc"), "cloud", "abc", "docs"}}};
        TestWindow window(setup);
        QCOMPARE(window->pane(LEFT).state().location.id(), QString("local"));
        // The connection is not known at the start, so the record is kept pending while the pane
        // shows its default. Discovery finishing with nothing found then drops the record instead
        // of leaving it to wait.
        QVERIFY(window->pane_restore().pending_pane_restore().contains(LEFT));
        window.discovery()->finish({});
        QVERIFY(window->pane_restore().pending_pane_restore().isEmpty());
        QCOMPARE(window->pane(LEFT).state().location.id(), QString("local"));
    }

    void a_corrupted_session_falls_back_where_it_is_broken_data()
    {
        QTest::addColumn<QString>("left");  // the left pane's record, JSON text
        QTest::addColumn<QString>("extra");  // more members of last_panes
        QTest::addColumn<QString>("size");
        QTest::addColumn<bool>("whole_file_read");
        const QString good_size = "[700, 540]";
        // This row's data is sound; the test breaks the text itself when whole_file_read is false.
        QTest::newRow("not JSON") << "" << "" << good_size << false;
        // The test looks for this row by its name to write last_panes as an array, so the name
        // must be changed in both places.
        QTest::newRow("last_panes not an object") << "" << "" << good_size << true;
        QTest::newRow("wrong types")
            << R"({"location_id": 5, "backend": "local", "root": "/", "path": ""})" << "" << good_size << true;
        QTest::newRow("a path with NUL")
            << R"({"location_id": "local", "backend": "local", "root": "/", "path": "tmp\u0000x"})" << "" << good_size << true;
        QTest::newRow("a 5,000-character path")
            << QString(R"({"location_id": "local", "backend": "local", "root": "/", "path": "%1"})").arg(QString(5000, 'x'))
            << "" << good_size << true;
        // The extra text brings its own leading comma, as it is placed directly after the last
        // pane's record.
        QTest::newRow("an unknown pane name")
            << "" << R"(, "middle": {"location_id": "local", "backend": "local", "root": "/", "path": "tmp"})"
            << good_size << true;
        // The width of 519 is the part that is too small. Only the size falls back; the right pane
        // is still restored.
        QTest::newRow("a window size below the least") << "" << "" << "[519, 800]" << true;
    }

    void a_corrupted_session_falls_back_where_it_is_broken()
    {
        QFETCH(QString, left);
        QFETCH(QString, extra);
        QFETCH(QString, size);
        QFETCH(bool, whole_file_read);
        TempTree folder;
        folder.make_folder("sub");
        const QString root = json_text(folder.path());
        const QString right = QString(R"({"location_id": "%1", "backend": "local", "root": "%2", "path": "sub"})")
                                  .arg(cvn::test::fixture_id(folder.path()), root);
        // One arg call with all three texts fills the markers in a single pass, so a percent sign
        // inside a folder path or record is not taken for a marker. With left and extra empty the
        // result is just {"right": {...}}.
        QString panes = QString(R"({"right": %1%2%3})").arg(right, left.isEmpty() ? "" : ", \"left\": " + left, extra);
        if (QString(QTest::currentDataTag()) == "last_panes not an object")
            panes = "[" + right + "]";
        QString text = QString(R"({"manual_locations": [{"label": "Fixture", "root": "%1"}], "window_size": %2,
                                   "window_maximized": false, "last_panes": %3})")
                           .arg(root, size, panes);
        // Cutting the last character removes the closing brace, so the text no longer parses as a
        // whole. The manual location and window size in it are lost too, not just the panes.
        if (!whole_file_read)
            text.chop(1);
        WindowSetup setup;
        setup.preferences_text = text.toUtf8();
        TestWindow window(setup);
        QVERIFY(window.settle());

        // The left pane always falls back to the local drive's root.
        QCOMPARE(window->pane(LEFT).state().location.id(), QString("local"));
        QCOMPARE(window->pane(LEFT).state().path, QString());
        // The right pane's record is sound in every row, so a broken neighbour must not cost it
        // its place. It is lost only when the file cannot be read or last_panes is no object.
        const bool right_restored = whole_file_read && QString(QTest::currentDataTag()) != "last_panes not an object";
        QCOMPARE(window->pane(RIGHT).state().path, right_restored ? QString("sub") : QString());
        const bool size_restored = whole_file_read && size == "[700, 540]";
        // Compared as two booleans, so a row whose size is refused fails if the window comes up at
        // the saved size anyway.
        QCOMPARE(window->size() == SAVED_SIZE, size_restored);
    }

    // A folder test that blocks on a hung mount must not hold the start:
    // each check gives up after a short deadline.
    void a_hung_folder_does_not_hold_the_start()
    {
        TempTree folder;
        folder.make_folder("sub");
        TempTree backup;
        const auto gate = cvn::test::BlockingGate::create();
        WindowSetup setup = cvn::test::fixture_setup(folder.path());
        setup.offline_backup_root = backup.path();
        setup.last_panes = {{"left", fixture_record(folder.path(), "sub")}};
        // Blocks for exactly two paths, the left pane's saved folder and the backup root, and
        // answers normally for others. The captures are by value because a blocked call may still
        // be running after the window is gone.
        setup.start_folder_test = [gate, hung = QStringList{folder.path() + "/sub", backup.path()}](const QString& path) {
            if (hung.contains(path))
                gate->pass();
            return QFileInfo(path).isDir();
        };

        // The same window without the hang, for what building one costs on this machine.
        WindowSetup unhung = setup;
        unhung.start_folder_test = {};
        QElapsedTimer clock;
        qint64 unhung_ms = 0;
        {
            clock.start();
            const TestWindow built(unhung);
            unhung_ms = clock.elapsed();
            QVERIFY(built.settle());
        }
        clock.restart();
        auto window = std::make_unique<TestWindow>(setup);
        // Both panes must already have a listing under way when the constructor returns, so the
        // start did not merely skip the work.
        for (const PaneId pane : cvn::BOTH_PANES)
            QVERIFY((*window)->listings().workers().contains((*window)->pane(pane).request_id()));
        const qint64 hung_ms = clock.elapsed();
        // Each of the two hung tests may take its deadline; the rest is what a
        // loaded machine adds to building the window twice over.
        const qint64 bound_ms = 2 * unhung_ms + 2 * cvn::START_FOLDER_TEST_DEADLINE.count() + 1000;
        QVERIFY2(hung_ms < bound_ms, qPrintable(QStringLiteral("%1 ms, %2 without the hang").arg(hung_ms).arg(unhung_ms)));
        QCOMPARE((*window)->pane(LEFT).state().location.id(), QString("local"));
        QVERIFY(!(*window)->location_catalogue().offline_backup_location());
        // Shows that both tests really were blocked; without this the time bound could pass with
        // nothing hung.
        QCOMPARE(gate->entered(), 2);

        // Opened only after the checks above, so they all saw a start with both folder tests still
        // stuck.
        gate->release();
        QVERIFY(window->settle());
        window.reset();
        // Both calls must have left the gate before the test returns and its temporary folders go.
        QVERIFY(QTest::qWaitFor([&] { return gate->left() == 2; }, 5000));
    }
};

CVN_TEST_MAIN(TestWayfoldSession)
#include "tst_wayfold_session.moc"
