// Where each pane reopens, on its own over hook stubs: which saved records
// still apply, the folder test they pass, and the records held for discovery.
#include "window/locations/pane_restore.h"

#include "cvn/locations.h"
#include "cvn/pane_state.h"
#include "support/fixtures/temp_tree.h"
#include "support/fixtures/test_main.h"

#include <QDir>

using namespace cvn;

namespace {

// Shared by the fixture and the test rows, so removing or unregistering this id hits the very
// location that the record names.
const QString WORK_ID = QStringLiteral("manual:work");

// A registry with a user-added folder "work" (holding "sub"), two pane
// states and the preferences of a temporary folder.
struct RestoreFixture {
    // Both initialisers run before the body, and the preferences path comes from the tree, so the
    // tree must already be built by then.
    RestoreFixture()
        : registry(QStringLiteral("me")), preferences(tree.path(QStringLiteral("preferences.json")))
    {
        tree.make_folder(QStringLiteral("work/sub"));
        work = registry.add(Location(WORK_ID, QStringLiteral("Work"), QLatin1String(LOCAL_BACKEND),
                                     tree.path(QStringLiteral("work"))));
        // Both panes start on the local location, so a restore to "work" or the cloud shows as a
        // change and a refused one can be compared with this start.
        for (PaneState& state : states)
            state.location = registry.get(QLatin1String(LOCAL_ID));
    }

    PaneRestore restore()
    {
        // The hooks capture the fixture by pointer and read it on each call, so it must outlive
        // the PaneRestore and stay where it is. The explicit reference return types matter:
        // without them the lambdas would return copies.
        return PaneRestore({.locations = [this]() -> const LocationRegistry& { return registry; },
                            .preferences = [this]() -> const Preferences& { return preferences; },
                            .cloud_configured = [this] { return cloud_configured; },
                            .folder_exists =
                                [this](const QString& folder) {
                                    // Logged before the answer is worked out, so refused folders
                                    // are listed too.
                                    tested.append(folder);
                                    // A hung mount is played by answering false for a folder that
                                    // does exist, without any real delay.
                                    return QDir(folder).exists() && !hung;
                                },
                            .pane_state = [this](PaneId pane) -> PaneState& {
                                // Returned by reference, so a restore writes straight into the
                                // fixture's states, where the tests read the result.
                                return states[pane == PaneId::Left ? 0 : 1];
                            }});
    }
    PaneRecord record_on(const Location& location, const QString& path) const
    {
        // The path goes in untouched, which lets tests pass raw forms such as "../x" or "sub/".
        return {location.id(), location.backend(), location.root(), path};
    }

    // Must stay declared before the preferences: members are built in declaration order, and the
    // preferences need a path from the tree.
    test::TempTree tree;
    LocationRegistry registry;
    Preferences preferences;
    Location work;
    PaneState states[2];
    bool cloud_configured = false;
    bool hung = false;
    QStringList tested;
};

}  // namespace

class TestPaneRestore : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Qt Test pairs this with the slot of the same name without "_data" and runs that once per
    // row. The "change" text is matched literally there, and an empty one leaves record and
    // fixture as built.
    void a_record_applies_only_while_it_is_valid_data()
    {
        QTest::addColumn<QString>("change");
        QTest::addColumn<QString>("path");
        QTest::addColumn<bool>("restored");
        QTest::newRow("a folder of a registered location") << "" << "sub" << true;
        QTest::newRow("its root, outer slashes trimmed") << "" << "/" << true;
        QTest::newRow("a removed location") << "removed" << "sub" << false;
        QTest::newRow("an unregistered location") << "unregistered" << "sub" << false;
        QTest::newRow("another root") << "other root" << "sub" << false;
        QTest::newRow("a path leaving the root") << "" << "../x" << false;
        QTest::newRow("a folder that has gone") << "" << "gone" << false;
        QTest::newRow("a hung mount") << "hung" << "sub" << false;
        QTest::newRow("the cloud, not configured") << "cloud" << "bucket/a" << false;
        QTest::newRow("the cloud, configured") << "configured cloud" << "bucket/a" << true;
    }
    void a_record_applies_only_while_it_is_valid()
    {
        QFETCH(QString, change);
        QFETCH(QString, path);
        QFETCH(bool, restored);
        RestoreFixture fixture;
        // Built before the change is applied, so the record keeps the id, backend and root it was
        // saved with even when the location is then unregistered.
        PaneRecord record = fixture.record_on(fixture.work, path);
        if (change == "removed")
            fixture.preferences.removed_locations.insert(WORK_ID);
        if (change == "unregistered")
            fixture.registry.remove(WORK_ID);
        // The tree's top folder exists, but it is not the root registered under this id.
        if (change == "other root")
            record.root = fixture.tree.path();
        fixture.hung = change == "hung";
        // Matches both "cloud" and "configured cloud"; the comparison below then turns the setting
        // on for the second only.
        if (change.endsWith("cloud")) {
            record = fixture.record_on(fixture.registry.get(QLatin1String(CLOUD_ID)), path);
            fixture.cloud_configured = change == "configured cloud";
        }
        // A copy, not a reference, because the restore changes the state in place.
        const PaneState before = fixture.states[0];
        PaneRestore restore = fixture.restore();

        QCOMPARE(restore.restore_pane(PaneId::Left, record), restored);
        const PaneState& after = fixture.states[0];
        if (restored) {
            QCOMPARE(after.location.id(), record.location_id);
            QCOMPARE(after.provider, record.backend);
            // The path "/" comes back empty, meaning the location's root, while "sub" comes back
            // as it was.
            QCOMPARE(after.path, path == "/" ? QString() : path);
        } else {
            QCOMPARE(after.location, before.location);
            QCOMPARE(after.path, before.path);
        }
        // Both panes began alike, so the left pane's earlier location also serves to show that the
        // right one was not touched.
        QCOMPARE(fixture.states[1].location, before.location);
        // Holds for refused rows as well: restoring a single pane directly leaves nothing waiting
        // for discovery.
        QVERIFY(restore.pending_pane_restore().isEmpty());
    }

    // The folder test sees the absolute folder, and only for local locations.
    void the_folder_test_is_asked_for_the_absolute_folder()
    {
        RestoreFixture fixture;
        fixture.cloud_configured = true;
        PaneRestore restore = fixture.restore();
        QVERIFY(restore.restore_pane(PaneId::Right, fixture.record_on(fixture.work, "sub/")));
        QVERIFY(restore.restore_pane(
            PaneId::Left, fixture.record_on(fixture.registry.get(QLatin1String(CLOUD_ID)), "bucket")));
        // Comparing the whole list checks three things at once: "sub/" lost its slash, it was
        // joined to the root, and the cloud restore added no second entry.
        QCOMPARE(fixture.tested, QStringList({fixture.tree.path(QStringLiteral("work/sub"))}));
    }

    // A record on a location discovery has not reported is held once, for
    // its first result; one on the local drive or the cloud is not.
    void records_on_unreported_locations_wait_for_discovery()
    {
        RestoreFixture fixture;
        // The fixture never registers this id. The root is an existing folder, so a missing folder
        // is not what keeps the record from applying.
        const PaneRecord later{QStringLiteral("onedrive:home"), QStringLiteral("local"), fixture.tree.path(), {}};
        PaneRestore restore = fixture.restore();
        restore.restore_panes({{QStringLiteral("left"), later},
                               {QStringLiteral("right"),
                                fixture.record_on(fixture.registry.get(QLatin1String(CLOUD_ID)), "a")}});
        // The cloud is not configured here, so the right pane's record is neither applied nor
        // held, and only the left one waits.
        QCOMPARE(restore.pending_pane_restore(), (QMap<PaneId, PaneRecord>{{PaneId::Left, later}}));
        QCOMPARE(fixture.states[1].location.id(), QString::fromLatin1(LOCAL_ID));

        // Taking hands over the held records and empties the store, so a second take finds
        // nothing.
        QCOMPARE(restore.take_pending_restore(), (QMap<PaneId, PaneRecord>{{PaneId::Left, later}}));
        QVERIFY(restore.take_pending_restore().isEmpty());

        // The sides are swapped: the left record applies at once while the right one is held, so
        // one pane's wait does not block the other.
        restore.restore_panes({{QStringLiteral("right"), later}, {QStringLiteral("left"),
                                                                   fixture.record_on(fixture.work, "sub")}});
        QCOMPARE(fixture.states[0].location, fixture.work);
        QCOMPARE(restore.pending_pane_restore().keys(), QList<PaneId>({PaneId::Right}));
        restore.drop_pending_restore(PaneId::Right);
        QVERIFY(restore.pending_pane_restore().isEmpty());
    }
};

// The moc include must come after the class, since Q_OBJECT is used in a .cpp file and the
// generated code needs the full definition.
CVN_TEST_MAIN(TestPaneRestore)
#include "tst_pane_restore.moc"
