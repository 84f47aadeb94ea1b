// Where a Studio's output goes: the window's two choosers on every kind of
// left folder, and the relisting of the panes that show an output folder.
#include "window/wayfold.h"

#include "cvn/location_ids.h"
#include "cvn/ui/process_status_label.h"
#include "storage/local/local_provider.h"
#include "support/fixtures/pane_fixture.h"
#include "support/fixtures/test_main.h"

#include <QDir>
#include <QElapsedTimer>

#include <mutex>

using cvn::Location;
using cvn::PaneId;
using cvn::test::PromptRecord;
using cvn::test::TempTree;
using cvn::test::TestWindow;
using cvn::test::WindowSetup;

namespace {

// Two behaviours are tested on one fixture. The chooser tests write a location and path into the
// left pane's state, call a chooser and compare the optional result, the boxes and the status
// text. The relisting tests announce an output folder and count how often the matching pane is
// listed again. For that, Panes gives the window a provider builder that logs a time per location
// id, so a listing is seen by the provider built for it. Checks on the log must wait for the
// delayed second relisting.
const QString CONNECTION_ID = QStringLiteral("c0ffee");
// Built on use: the id prefix is a static of another file.
Location connection(const QString& label = QStringLiteral("Work"))
{
    // Only the label varies, so connection("Home") has the same id as connection() and yet is a
    // different location. The relisting tests rely on that.
    return Location(cvn::connection_location_id(CONNECTION_ID), label, cvn::CLOUD_BACKEND, CONNECTION_ID);
}

// The listings the window starts, by location id, each at the moment its
// provider was built. A named connection lists `connection_folder`.
class ListingLog {
public:
    // The clock starts here, so logged times are milliseconds since construction; the tests use
    // only their number and the gaps between them.
    explicit ListingLog(QString connection_folder) : connection_folder_(std::move(connection_folder)) { clock_.start(); }

    // The returned function keeps a pointer to this log, so the log must outlive the window that
    // uses it. A named connection is served from a local folder, so listing it needs no network.
    cvn::ProviderFactory::Builder builder()
    {
        return [this](const Location& location) -> std::unique_ptr<cvn::StorageProvider> {
            {
                // The inner braces end the lock before a provider is built, so the mutex guards
                // the map and nothing slower.
                const std::lock_guard lock(mutex_);
                // The first use of an id creates its empty list, so ids need no registration.
                times_[location.id()] << clock_.elapsed();
            }
            if (cvn::is_connection_location_id(location.id()))
                return std::make_unique<cvn::LocalProvider>(connection_folder_);
            return cvn::ProviderFactory::builtin({})(location);
        };
    }

    // Returns a copy made under the lock, which stays valid while listings go on. An id never
    // listed gives an empty list, so its size is a plain zero.
    QList<qint64> times(const QString& id) const
    {
        const std::lock_guard lock(mutex_);
        return times_.value(id);
    }

private:
    const QString connection_folder_;
    QElapsedTimer clock_;
    // Mutable so that the const reader can lock it too.
    mutable std::mutex mutex_;
    QMap<QString, QList<qint64>> times_;
};

// Two panes on user-added folders; listings logged and let through at once.
struct Panes {
    explicit Panes(WindowSetup setup = {})
        : log(connection_folder.path()), folders(with_log(std::move(setup), log))
    {
    }

    static WindowSetup with_log(WindowSetup setup, ListingLog& log)
    {
        // The log's builder goes in through the gate, so the window's listings pass the log.
        // Opening the gate before the window exists keeps the first listings from being held.
        setup.gate = cvn::test::ListingGate::create(log.builder());
        setup.gate->open();
        return setup;
    }

    cvn::Wayfold& window() { return *folders.window(); }
    cvn::test::FakePrompts& prompts() { return folders.window().prompts(); }
    // Rebuilds the id from the folder's name and path, so "Right" must stay equal to the name
    // under which the fixture adds that folder.
    QString right_id() const { return cvn::test::manual_id({"Right", folders.right.path()}); }
    // Puts the left pane on a folder without listing it; the choosers read only the pane's state.
    void show_left(const Location& location, const QString& path)
    {
        // A reference, so the assignments change the pane itself. The provider is taken from the
        // location to keep the two in agreement.
        cvn::PaneState& state = window().pane(PaneId::Left).state();
        state.location = location;
        state.provider = location.backend();
        state.path = path;
    }

    // Members are built in this order and depend on it: the log needs the connection folder's
    // path, and the window inside `folders` needs the log. They are destroyed in reverse, so the
    // window goes before the log its builder points to.
    TempTree connection_folder;
    ListingLog log;
    cvn::test::TwoFolders folders;
};

// Lets the delayed relisting run and the listings end.
void after_second_relisting(Panes& panes)
{
    // The wait spins the event loop, so the delay timer can fire, with 300 ms to spare. Tests that
    // expect no relisting need it as well, or a wrong one could start after they had checked.
    QTest::qWait(int(cvn::StudioHosting::STUDIO_OUTPUT_RELIST_DELAY.count()) + 300);
    QVERIFY(panes.folders.window().settle());
}

}  // namespace

class TestWayfoldStudioOutputs : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // `admitted` picks the chooser: true calls the document chooser, false the studio one. An
    // empty `access_mode` leaves the store untouched. An empty `box` means no prompt, and an empty
    // `status` means that the label keeps its text.
    void cloud_folders_data()
    {
        QTest::addColumn<bool>("named");
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("access_mode");
        QTest::addColumn<bool>("disconnected");
        QTest::addColumn<bool>("all_buckets");
        QTest::addColumn<bool>("admitted");
        QTest::addColumn<QString>("display");  // empty when refused
        QTest::addColumn<QString>("box");
        QTest::addColumn<QString>("status");

        const QString reconnect = "Reconnect this cloud and enable write access in Edit cloud before choosing it as output.";
        const QString read_only = "This connection supports read-only browsing and downloading. Remote files are unchanged.";
        QTest::newRow("built-in bucket list") << false << "" << "" << false << false << true << ""
                                              << "Open a cloud bucket in the left pane before choosing an output location." << "";
        QTest::newRow("built-in folder") << false << "photos/2024" << "" << false << false << true << "Cloud:/photos/2024" << "" << "";
        // The built-in cloud is accepted by both choosers; the studio chooser turns away named
        // connections only.
        QTest::newRow("built-in folder, connections not admitted")
            << false << "photos" << "" << false << false << false << "Cloud:/photos" << "" << "";
        QTest::newRow("read-only connection") << true << "docs" << "read_only" << false << false << true << "" << reconnect << "";
        // Write access alone is not enough: once disconnected, the connection gets the same box as
        // a read-only one.
        QTest::newRow("disconnected read/write") << true << "docs" << "read_write" << true << false << true << "" << reconnect << "";
        // With no access mode nothing is saved, so the location carries an id that the store does
        // not know.
        QTest::newRow("connection the store lacks") << true << "docs" << "" << false << false << true << "" << reconnect << "";
        // An S3-compatible connection with write access takes outputs, create-only.
        QTest::newRow("all buckets at the root") << true << "" << "read_write" << false << true << true << ""
                                                 << "Open a bucket before choosing a cloud output folder." << "";
        QTest::newRow("all buckets in a bucket") << true << "b1/out" << "read_write" << false << true << true
                                                 << "Cloud:/b1/out" << "" << "";
        // An empty path is accepted here because the connection itself names the bucket. With all
        // buckets, the same empty path names none and is refused.
        QTest::newRow("single bucket at the root") << true << "" << "read_write" << false << false << true
                                                   << "Cloud:/" << "" << "";
        // The studio chooser refuses even a writable connection, and does so through the status
        // line instead of a box.
        QTest::newRow("writable, not admitted")
            << true << "docs" << "read_write" << false << false << false << "" << ""
            << "Use this connection’s file context menu for uploads, folders, rename and Cloud Trash.";
        QTest::newRow("read-only, not admitted") << true << "docs" << "read_only" << false << false << false << "" << "" << read_only;
    }

    void cloud_folders()
    {
        QFETCH(bool, named);
        QFETCH(QString, path);
        QFETCH(QString, access_mode);
        QFETCH(bool, disconnected);
        QFETCH(bool, all_buckets);
        QFETCH(bool, admitted);
        QFETCH(QString, display);
        QFETCH(QString, box);
        QFETCH(QString, status);

        Panes panes;
        // For named rows this is a location the store does not hold. It is replaced below when an
        // access mode is given.
        Location location = named ? connection() : panes.window().locations().get(cvn::CLOUD_ID);
        if (!access_mode.isEmpty()) {
            // Only a connection the window's store holds is asked about.
            cvn::ConnectionStore& store = panes.window().connection_store();
            cvn::ConnectionFields settings{{"provider", "b2"},
                                           {"name", "Work"},
                                           {"access_mode", access_mode},
                                           {"endpoint", "https://s3.us-west-004.backblazeb2.com"},
                                           {"region", "us-west-004"},
                                           {"bucket", "docs"}};
            // The settings start out for a single bucket, so the bucket is removed before the
            // all-buckets flag is set.
            if (all_buckets) {
                settings.remove("bucket");
                settings.set("all_buckets", "true");
            }
            const cvn::ConnectionEntry entry =
                store.save(settings, {{"access_key", "key-id"}, {"secret_key", "secret"}});
            if (disconnected)
                store.disconnect(entry.id);
            // The entry is looked up again by id because the one returned by save was taken before
            // a possible disconnect.
            location = store.location(*store.entry(entry.id));
        }
        panes.show_left(location, path);
        // Read before the call, so rows without a status text can show that the label was left
        // alone.
        const QString status_before = panes.window().status_label->text();

        const auto chosen = admitted ? panes.window().document_output_location_from_left_pane()
                                     : panes.window().studio_output_location_from_left_pane();
        // A value is expected exactly when the row gives a display text. A mismatch ends the test
        // here, so the block below may simply skip refused rows.
        QCOMPARE(chosen.has_value(), !display.isEmpty());
        if (chosen) {
            QCOMPARE(chosen->provider, QString("cloud"));
            QCOMPARE(chosen->location, location);
            QCOMPARE(chosen->relative, path);
            // A cloud output has no path on disk; `relative` is what says where it goes.
            QVERIFY(!chosen->local_path);
            QCOMPARE(chosen->display, display);
        }
        const QList<PromptRecord>& records = panes.prompts().records();
        // Also fails on an unexpected box, since rows without a text demand zero records.
        QCOMPARE(records.size(), box.isEmpty() ? 0 : 1);
        if (!box.isEmpty()) {
            QCOMPARE(records[0].kind, PromptRecord::Kind::Information);
            QCOMPARE(records[0].title, QString("Output Folder"));
            QCOMPARE(records[0].text, box);
        }
        QCOMPARE(panes.window().status_label->text(), status.isEmpty() ? status_before : status);
    }

    void local_folders_data()
    {
        QTest::addColumn<bool>("admitted");
        QTest::newRow("document chooser") << true;
        QTest::newRow("studio chooser") << false;
    }

    void local_folders()
    {
        QFETCH(bool, admitted);
        Panes panes;
        const QString folder = panes.folders.left.make_folder("out/week 1");
        // Only the state is changed and nothing is listed. The choosers work from the state, so
        // this is enough.
        panes.window().pane(PaneId::Left).state().path = "out/week 1";
        // Both calls go through the same lambda, one before and one after the folder is deleted,
        // so the disk is the only thing that changes between them.
        const auto choose = [&] {
            return admitted ? panes.window().document_output_location_from_left_pane()
                            : panes.window().studio_output_location_from_left_pane();
        };

        const auto chosen = choose();
        QVERIFY(chosen);
        QCOMPARE(chosen->provider, QString("local"));
        QCOMPARE(chosen->location, panes.window().pane(PaneId::Left).state().location);
        QCOMPARE(chosen->relative, QString("out/week 1"));
        // The full path is given both as `local_path` and as the display text, while `relative`
        // stays relative to the pane's root.
        QCOMPARE(chosen->local_path, std::optional<QString>(folder));
        QCOMPARE(chosen->display, folder);
        QVERIFY(panes.prompts().records().isEmpty());

        // The pane's state still names the folder after this, so the chooser has to look at the
        // disk to refuse it.
        QVERIFY(QDir(folder).removeRecursively());
        QVERIFY(!choose());
        QCOMPARE(panes.prompts().records().size(), 1);
        QCOMPARE(panes.prompts().records()[0].title, QString("Output Folder"));
        QCOMPARE(panes.prompts().records()[0].text,
                 QString("The left folder is unavailable. Open another folder and try again."));
    }

    // The right pane shows its user-added folder; outputs name that folder
    // through other locations.
    void local_outputs_relist_the_pane_that_shows_their_folder_data()
    {
        QTest::addColumn<QString>("form");
        // Two means one relisting at once and one after the delay; zero means that the pane did
        // not match.
        QTest::addColumn<int>("relistings");
        QTest::newRow("drive, absolute path") << "drive" << 2;
        QTest::newRow("drive, backslashes and outer slashes") << "drive backslashes" << 2;
        QTest::newRow("a Studio's own location") << "studio" << 2;
        QTest::newRow("the folder's own location") << "own" << 2;
        // Paths are compared with letter case, so an upper-case spelling counts as another folder.
        QTest::newRow("letter case differs") << "drive upper" << 0;
        // An output below the shown folder does not match either; only the folder itself does.
        QTest::newRow("a sub-folder") << "drive sub" << 0;
    }

    void local_outputs_relist_the_pane_that_shows_their_folder()
    {
        QFETCH(QString, form);
        QFETCH(int, relistings);
        Panes panes;
        panes.folders.right.make_folder("sub");
        const QString shown = panes.folders.right.path();
        const Location drive = panes.window().locations().get(cvn::LOCAL_ID);
        const QString left_id = panes.window().pane(PaneId::Left).state().location.id();
        // The window has already listed its panes during setup, so the counts are taken first and
        // later results are measured against them.
        const int right_before = panes.log.times(panes.right_id()).size();
        const int left_before = panes.log.times(left_id).size();

        if (form == "drive")
            panes.window().refresh_studio_output_location(drive, shown);
        else if (form == "drive backslashes")
            panes.window().refresh_studio_output_location(drive, '\\' + QString(shown).replace('/', '\\') + '\\');
        else if (form == "studio")
            panes.window().refresh_studio_output_location(
                Location(cvn::studio_location_id(shown), "Output", cvn::LOCAL_BACKEND, shown), "");
        else if (form == "own")
            panes.window().refresh_studio_output_location(panes.window().pane(PaneId::Right).state().location, "/");
        else if (form == "drive upper")
            panes.window().refresh_studio_output_location(drive, shown.toUpper());
        else
            panes.window().refresh_studio_output_location(drive, shown + "/sub");
        after_second_relisting(panes);

        // Skips the listings from setup, so index 0 is the first one caused by the output.
        const QList<qint64> times = panes.log.times(panes.right_id()).mid(right_before);
        QCOMPARE(times.size(), relistings);
        // The size was compared just before, so both times exist. The gap may fall 50 ms short of
        // the delay, because it is measured between provider builds and not between timer events.
        // It has no upper limit, so a slow machine does not fail the test.
        if (relistings == 2)
            QVERIFY2(times[1] - times[0] >= cvn::StudioHosting::STUDIO_OUTPUT_RELIST_DELAY.count() - 50,
                     qPrintable(QString::number(times[1] - times[0])));
        // The left pane shows another folder and must not be listed again in any row.
        QCOMPARE(panes.log.times(left_id).size(), left_before);
    }

    // A cloud pane matches by its location, all six fields, and its path.
    void cloud_outputs_relist_the_pane_on_that_folder_data()
    {
        QTest::addColumn<QString>("label");
        QTest::addColumn<QString>("relative");
        QTest::addColumn<int>("relistings");
        QTest::newRow("same folder") << "Work" << "a/b" << 2;
        QTest::newRow("backslashes and outer slashes") << "Work" << "\\a\\b\\" << 2;
        QTest::newRow("another folder") << "Work" << "a/c" << 0;
        // Same id and same path, but a different label: one differing field is enough to leave the
        // pane alone.
        QTest::newRow("another label") << "Home" << "a/b" << 0;
    }

    void cloud_outputs_relist_the_pane_on_that_folder()
    {
        QFETCH(QString, label);
        QFETCH(QString, relative);
        QFETCH(int, relistings);
        Panes panes;
        // The connection is served from this folder, so a/b must exist there for the relisting to
        // find it.
        panes.connection_folder.make_folder("a/b");
        // Sets the pane without listing it, so the connection's log starts empty and no earlier
        // count has to be subtracted.
        panes.show_left(connection(), "a/b");
        const Location output = connection(label);

        panes.window().refresh_studio_output_location(output, relative);
        after_second_relisting(panes);
        // The label is not part of the id, so a wrong relisting for "Home" would be logged under
        // this same id and break the zero.
        QCOMPARE(panes.log.times(connection().id()).size(), relistings);
        // Whatever location the output carried, the pane must keep its own.
        QCOMPARE(panes.window().pane(PaneId::Left).state().location, connection());
    }
};

CVN_TEST_MAIN(TestWayfoldStudioOutputs)
#include "tst_wayfold_studio_outputs.moc"
