// The catalogue as the user changes it: folders added by hand, removed again,
// and discovered, built-in or backup locations taken out of the list; every
// refusal and every failed save leaves the preferences and the registry as
// they were.
#include "cvn/location_ids.h"
#include "cvn/ui/location_selector.h"
#include "support/fixtures/temp_tree.h"
#include "support/fixtures/test_main.h"
#include "support/fixtures/test_window.h"
#include "support/fixtures/user_error_text.h"

#include <QDir>
#include <QFile>

using cvn::ManualLocation;
using cvn::test::TestWindow;
using cvn::test::WindowSetup;

namespace {

// Drives a window through adding and removing locations and checks each outcome from several
// sides: the error text the user would see, the preferences in memory, the preferences file read
// afresh, the registry, the ordered catalogue and both panes' selectors. Each test fills a
// WindowSetup, builds a TestWindow from it, acts on the window and then compares. An empty error
// text means that the action was accepted. Tests of a failed save build the window first and only
// then make saves fail, so that the action under test meets the failure.
constexpr cvn::PaneId LEFT = cvn::PaneId::Left;
constexpr cvn::PaneId RIGHT = cvn::PaneId::Right;


// The result has no trailing slash unless the argument brings one: "Music" gives the home folder
// plus "/Music", while "Music/" keeps its slash, which one of the rows below relies on.
QString home(const QString& relative = {})
{
    return relative.isEmpty() ? QDir::homePath() : QDir::homePath() + QLatin1Char('/') + relative;
}

// A file that cannot be opened yields a fixed marker instead of a failure. Two reads around a
// refused action therefore also compare equal when no file existed either time, and differ when
// the action created one.
QByteArray file_bytes(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("(unreadable)");
}


// findData returns -1 for an id that is not in the list. True needs the id in both selectors, so a
// negated check says only that at least one pane lacks it.
bool offered_in_both(const cvn::Wayfold& window, const QString& id)
{
    return window.pane(LEFT).selector()->findData(id) >= 0 && window.pane(RIGHT).selector()->findData(id) >= 0;
}

// The ids keep the window's order, so comparing two of these lists catches a reordering as well as
// an added or lost entry.
QStringList catalogue_ids(const cvn::Wayfold& window)
{
    QStringList ids;
    for (const cvn::Location& location : window.ordered_locations())
        ids.append(location.id());
    return ids;
}

// These texts are compared whole with what the window reports, so a change in wording or
// punctuation there has to be made here too.
const QString ALREADY_LISTED = QStringLiteral("This folder is already in the location list");
const QString NAME_REFUSED = QStringLiteral("Enter a name under 128 characters");
const QString CHANGE_NOT_SAVED = QStringLiteral("Could not save the location change. Check folder permissions.");
const QString OWN_REMOVAL =
    QStringLiteral("Use the separate cloud or saved-location removal button. Local (/) cannot be removed.");

}  // namespace

// Qt Test runs each private slot as a test, except that a slot whose name ends in "_data" supplies
// the rows for the slot named without that ending. The two must be renamed together.
class TestWayfoldUserLocations : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Each row runs after "~/Music" was added as "  Music  ".
    void adding_a_folder_data()
    {
        // A refused row leaves label and root empty because the test returns before it compares
        // them; an accepted row must fill in both.
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("refusal");  // empty: accepted
        QTest::addColumn<QString>("label");
        QTest::addColumn<QString>("root");
        // Each of the 127 letters becomes one emoji, which takes two UTF-16 units, so the string's
        // size() is 254. The row that uses it is accepted, which holds the name limit to counting
        // characters and not QString units.
        const QString emoji = QString(127, QLatin1Char('x')).replace(QLatin1Char('x'), QStringLiteral("🎵"));
        // This row and the next two spell the folder already added in other ways. The name differs
        // on purpose: a duplicate is recognised by its root after variables, "~", doubled slashes
        // and dots are resolved, not by its name.
        QTest::newRow("through %HOME%") << "%HOME%/Music" << "Again" << ALREADY_LISTED << "" << "";
        QTest::newRow("with // and .") << "~/Music//." << "Again" << ALREADY_LISTED << "" << "";
        QTest::newRow("with a trailing /") << home("Music/") << "Again" << ALREADY_LISTED << "" << "";
        // Only the case of one letter differs from the first folder, so roots must be compared
        // case-sensitively.
        QTest::newRow("other letter case, other folder")
            << "~/music" << "music" << "" << "music (local/mounted)" << home("music");
        // The longest accepted name. The suffix does not count towards the limit: the label is 127
        // + 16 = 143 characters long.
        QTest::newRow("127 characters") << "~/Long" << QString(127, QLatin1Char('n')) << ""
                                        << QString(127, QLatin1Char('n')) + " (local/mounted)" << home("Long");
        QTest::newRow("127 emoji") << "~/Songs" << emoji << "" << emoji + " (local/mounted)" << home("Songs");
        QTest::newRow("128 characters") << "~/Long" << QString(128, QLatin1Char('n')) << NAME_REFUSED << "" << "";
        // Spaces around a name are trimmed, so three spaces leave an empty name, which gets the
        // same refusal as one that is too long.
        QTest::newRow("blank name") << "~/Blank" << "   " << NAME_REFUSED << "" << "";
        QTest::newRow("relative path") << "Music" << "Rel" << "Root must be absolute" << "" << "";
        QTest::newRow("device path") << "/proc/1" << "Proc" << "Device paths are not filesystem locations" << ""
                                     << "";
        QTest::newRow("unset variable") << "%NO_SUCH_FOLDER%/x" << "Var" << "Unresolved environment variable"
                                        << "" << "";
        // A load drops such a root, so adding it would be lost at the next start.
        QTest::newRow("root too long to load back")
            << QLatin1Char('/') + QString(4095, QLatin1Char('r')) << "Deep" << "Invalid root" << "" << "";
    }

    void adding_a_folder()
    {
        QFETCH(QString, path);
        QFETCH(QString, name);
        QFETCH(QString, refusal);
        QFETCH(QString, label);
        QFETCH(QString, root);
        WindowSetup setup = cvn::test::gated_setup();
        TestWindow window(setup);
        const cvn::Location music = window->add_manual_location(QStringLiteral("~/Music"), QStringLiteral("  Music  "));
        QCOMPARE(music.label(), QStringLiteral("Music (local/mounted)"));
        QCOMPARE(music.root(), home("Music"));
        QCOMPARE(music.provider_name(), QStringLiteral("Mounted/synced"));
        QVERIFY(offered_in_both(*window, music.id()));
        // Both snapshots are taken after the first folder is in, so any difference later comes
        // from the second add alone.
        const QByteArray before = file_bytes(window.preferences_path());
        const QStringList catalogue = catalogue_ids(*window);

        // Stays empty when the add throws, so it may be dereferenced only after the refused rows
        // have returned.
        std::optional<cvn::Location> added;
        // Covers both kinds of row: an accepted one expects an empty text, so an unexpected error
        // fails here before the result is used.
        QCOMPARE(cvn::test::user_error_text([&] { added = window->add_manual_location(path, name); }), refusal);
        if (!refusal.isEmpty()) {
            QCOMPARE(file_bytes(window.preferences_path()), before);
            QCOMPARE(catalogue_ids(*window), catalogue);
            QCOMPARE(window->preferences().manual_locations.size(), 1);
            return;
        }
        QCOMPARE(added->label(), label);
        QCOMPARE(added->root(), root);
        QVERIFY(window->locations().contains(added->id()));
        QVERIFY(offered_in_both(*window, added->id()));
        // What was saved comes back at the next start.
        const QList<ManualLocation> loaded = cvn::Preferences(window.preferences_path()).manual_locations;
        // The new entry goes after the old one, and the stored name is the trimmed input without
        // the " (local/mounted)" suffix that the label carries.
        QCOMPARE(loaded, (QList<ManualLocation>{{"Music", home("Music")}, {name.trimmed(), root}}));
    }

    void the_sixty_fifth_folder_is_refused()
    {
        WindowSetup setup = cvn::test::gated_setup();
        // The setup fills the list to its limit with distinct roots, "/data/0", "/data/1" and so
        // on, so the single add below is the first one over it.
        for (int index = 0; index < cvn::MAX_MANUAL_LOCATIONS; ++index)
            setup.manual_locations.append({QStringLiteral("F%1").arg(index), QStringLiteral("/data/%1").arg(index)});
        TestWindow window(setup);
        QCOMPARE(cvn::test::user_error_text([&] { window->add_manual_location(QStringLiteral("/data/more"), QStringLiteral("More")); }),
                 QStringLiteral("Too many user-added locations"));
        QVERIFY(!window->locations().contains(cvn::manual_location_id(QStringLiteral("/data/more"))));
    }

    void a_failed_save_adds_nothing()
    {
        WindowSetup setup = cvn::test::gated_setup();
        TestWindow window(setup);
        const QByteArray before = file_bytes(window.preferences_path());
        window.refuse_preferences_saves(true);
        QCOMPARE(cvn::test::user_error_text([&] { window->add_manual_location(QStringLiteral("~/Music"), QStringLiteral("Music")); }),
                 QStringLiteral("Could not save the location. Check folder permissions."));
        QCOMPARE(file_bytes(window.preferences_path()), before);
        QVERIFY(window->preferences().manual_locations.isEmpty());
        // The id is derived from the resolved root, so it is built from the full home path and not
        // from "~/Music".
        QVERIFY(!window->locations().contains(cvn::manual_location_id(home("Music"))));
        QVERIFY(!offered_in_both(*window, cvn::manual_location_id(home("Music"))));
    }

    // The file a load would ignore for its size is never written: the add
    // that would make it fails and is undone.
    void long_roots_are_added_until_the_file_would_be_too_big()
    {
        WindowSetup setup = cvn::test::gated_setup();
        TestWindow window(setup);
        QString failure;
        // Serves as the count of accepted folders and as the number in the next root. If "/0/" and
        // "/1/" are accepted and "/2/" fails, it stays at 2, which is both the expected list size
        // and the number of the refused root.
        int added = 0;
        // Should the count limit be reached first, failure would still be empty and the comparison
        // after the loop would fail.
        while (failure.isEmpty() && added < cvn::MAX_MANUAL_LOCATIONS) {
            failure = cvn::test::user_error_text([&] {
                // A root such as "/0/" plus 4000 letters has 4003 characters, fewer than the 4096
                // refused as an invalid root above, so the length of a single path is not what
                // stops the loop.
                window->add_manual_location(QStringLiteral("/%1/").arg(added) + QString(4000, QLatin1Char('d')),
                                            QStringLiteral("Deep"));
            });
            if (failure.isEmpty())
                ++added;
        }
        QCOMPARE(failure, QStringLiteral("Could not save the location. Check folder permissions."));
        // More than one long root must have been accepted, which shows that the total brings the
        // failure and not the first such root.
        QVERIFY2(added > 1, qPrintable(QString::number(added)));
        QCOMPARE(window->preferences().manual_locations.size(), added);
        QCOMPARE(cvn::Preferences(window.preferences_path()).manual_locations, window->preferences().manual_locations);
        QVERIFY(!window->locations().contains(
            cvn::manual_location_id(QStringLiteral("/%1/").arg(added) + QString(4000, QLatin1Char('d')))));
    }

    void only_user_added_folders_are_removed_as_such()
    {
        TestWindow window(cvn::test::gated_setup());
        QCOMPARE(cvn::test::user_error_text([&] { window->remove_manual_location(QStringLiteral("local")); }),
                 QStringLiteral("Only user-added locations can be removed here"));
    }

    // Two entries of one root share a location; removing it drops both, and
    // each pane on it goes to the local drive.
    void removing_a_folder_drops_every_entry_of_its_root()
    {
        // Declared before the window, so it is destroyed after it and the folder outlasts the
        // panes that show it.
        cvn::test::TempTree tree;
        WindowSetup setup;
        setup.manual_locations = {{"First", tree.path()}, {"Second", tree.path()}};
        // The id depends on the root alone, which is why "First" and "Second" share it.
        const QString id = cvn::manual_location_id(tree.path());
        // The removal must take its own id out of the hidden set and leave the unrelated "cloud"
        // in place.
        setup.hidden = {id, QStringLiteral("cloud")};
        TestWindow window(setup);
        for (const cvn::PaneId pane : cvn::BOTH_PANES)
            window->switch_location(pane, id);
        QVERIFY(window.settle());

        window->remove_location_entry(id);

        QVERIFY(window->preferences().manual_locations.isEmpty());
        QCOMPARE(window->preferences().hidden, QSet<QString>{"cloud"});
        const cvn::Preferences saved(window.preferences_path());
        QVERIFY(saved.manual_locations.isEmpty());
        QCOMPARE(saved.hidden, QSet<QString>{"cloud"});
        QVERIFY(!window->locations().contains(id));
        for (const cvn::PaneId pane : cvn::BOTH_PANES) {
            // The pane's state and the entry shown in its selector are checked separately, since
            // one could move without the other.
            QCOMPARE(window->pane(pane).state().location.id(), QStringLiteral("local"));
            QCOMPARE(window->pane(pane).selector()->current_id(), QStringLiteral("local"));
        }
        QVERIFY(window->listings().workers().size() >= 1);
        QVERIFY(window.settle());
    }

    void a_failed_save_keeps_the_folder()
    {
        cvn::test::TempTree tree;
        WindowSetup setup = cvn::test::fixture_setup(tree.path());
        const QString id = cvn::test::fixture_id(tree.path());
        // Hiding the folder gives the removal two preferences to change, so the failed save has to
        // restore both the folder list and the hidden set.
        setup.hidden = {id};
        setup.gate = cvn::test::ListingGate::create();
        TestWindow window(setup);
        window->switch_location(LEFT, id);
        window.refuse_preferences_saves(true);
        QCOMPARE(cvn::test::user_error_text([&] { window->remove_manual_location(id); }), CHANGE_NOT_SAVED);
        QCOMPARE(window->preferences().manual_locations, setup.manual_locations);
        QCOMPARE(window->preferences().hidden, setup.hidden);
        QVERIFY(window->locations().contains(id));
        QCOMPARE(window->pane(LEFT).state().location.id(), id);
    }

    void the_drive_connections_and_saved_folders_have_their_own_removal_data()
    {
        QTest::addColumn<QString>("id");
        QTest::newRow("local drive") << "local";
        QTest::newRow("named connection") << "connection:work";
        QTest::newRow("saved folder") << "saved:0123456789abcdef0123";
    }

    void the_drive_connections_and_saved_folders_have_their_own_removal()
    {
        QFETCH(QString, id);
        TestWindow window(cvn::test::gated_setup());
        const QByteArray before = file_bytes(window.preferences_path());
        QCOMPARE(cvn::test::user_error_text([&] { window->remove_location_entry(id); }), OWN_REMOVAL);
        QCOMPARE(file_bytes(window.preferences_path()), before);
        QVERIFY(window->preferences().removed_locations.isEmpty());
    }

    // The built-in cloud leaves the catalogue for good; a restart keeps it out.
    void a_removed_cloud_stays_gone()
    {
        // Kept outside the inner block so that the removed list can pass from the first window,
        // destroyed at the end of that block, to the second.
        WindowSetup setup;
        setup.account = cvn::test::unreachable_account();
        setup.gate = cvn::test::ListingGate::create();
        {
            TestWindow window(setup);
            // Confirms that the pane starts on the cloud; otherwise finding it on "local"
            // afterwards would prove nothing about the removal.
            QCOMPARE(window->pane(RIGHT).state().location.id(), QStringLiteral("cloud"));
            window->remove_location_entry(QStringLiteral("cloud"));
            QCOMPARE(window->pane(RIGHT).state().location.id(), QStringLiteral("local"));
            QVERIFY(!catalogue_ids(*window).contains("cloud"));
            QVERIFY(!offered_in_both(*window, QStringLiteral("cloud")));
            // Read from the file and not from the window's memory, so the restart below works with
            // what was really saved.
            setup.removed_locations = cvn::Preferences(window.preferences_path()).removed_locations;
        }
        QCOMPARE(setup.removed_locations, QSet<QString>{"cloud"});
        TestWindow restarted(setup);
        QCOMPARE(restarted->pane(RIGHT).state().location.id(), QStringLiteral("local"));
        QVERIFY(!catalogue_ids(*restarted).contains("cloud"));
    }

    void removing_the_offline_backup_data()
    {
        QTest::addColumn<bool>("save_fails");
        QTest::newRow("its root is cleared") << false;
        QTest::newRow("a failed save keeps it") << true;
    }

    void removing_the_offline_backup()
    {
        QFETCH(bool, save_fails);
        cvn::test::TempTree backup;
        WindowSetup setup = cvn::test::gated_setup();
        setup.offline_backup_root = backup.path();
        TestWindow window(setup);
        const QString id = cvn::offline_backup_location_id(backup.path());
        window->switch_location(RIGHT, id);
        if (save_fails)
            window.refuse_preferences_saves(true);

        const QString refusal = cvn::test::user_error_text([&] { window->remove_location_entry(id); });

        // Holds for both rows: the backup is taken out by clearing its root, not by entering its
        // id in the removed list.
        QVERIFY(window->preferences().removed_locations.isEmpty());
        // Only the setting goes; the backup folder on disk must survive its removal from the list.
        QVERIFY(QDir(backup.path()).exists());
        if (save_fails) {
            QCOMPARE(refusal, CHANGE_NOT_SAVED);
            QCOMPARE(window->preferences().offline_backup_root, backup.path());
            QVERIFY(window->location_catalogue().offline_backup_location());
            QCOMPARE(window->pane(RIGHT).state().location.id(), id);
            // The removed list is put back as well.
            QCOMPARE(cvn::test::user_error_text([&] { window->remove_location_entry(QStringLiteral("cloud")); }),
                     CHANGE_NOT_SAVED);
            QVERIFY(window->preferences().removed_locations.isEmpty());
            QVERIFY(catalogue_ids(*window).contains("cloud"));
            return;
        }
        QCOMPARE(refusal, QString());
        QVERIFY(window->preferences().offline_backup_root.isEmpty());
        QVERIFY(cvn::Preferences(window.preferences_path()).offline_backup_root.isEmpty());
        QVERIFY(!window->locations().contains(id));
        QVERIFY(!window->location_catalogue().offline_backup_location());
        QCOMPARE(window->pane(RIGHT).state().location.id(), QStringLiteral("local"));
    }
};

CVN_TEST_MAIN(TestWayfoldUserLocations)
#include "tst_wayfold_user_locations.moc"
