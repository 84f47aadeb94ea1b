// Saved locations in the window: saving the folder a pane shows (each
// refusal in its order), the pane buttons' boxes, removing saved entries
// without touching their folders, and opening them from a selector; folders
// are tested under a deadline, so a hung mount answers within a second.
#include "cvn/location_ids.h"
#include "cvn/saved_locations.h"
#include "cvn/ui/location_selector.h"
#include "cvn/ui/process_status_label.h"
#include "support/fakes/blocking_gate.h"
#include "support/fixtures/temp_tree.h"
#include "support/fixtures/test_main.h"
#include "support/fixtures/test_window.h"
#include "support/fixtures/user_error_text.h"
#include "window/open/cloud_copy_names.h"

#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QPushButton>

using cvn::SavedEntry;
using cvn::test::PromptRecord;
using cvn::test::TestWindow;
using cvn::test::WindowSetup;

namespace {

constexpr cvn::PaneId LEFT = cvn::PaneId::Left;
constexpr cvn::PaneId RIGHT = cvn::PaneId::Right;



// Shows `folder` in the left pane through the local drive, as a user who
// browsed there would see it.
void show_folder(cvn::Wayfold& window, const QString& folder)
{
    window.set_location(LEFT, window.locations().get("local"));
    // cleanPath leaves an absolute path, and the local drive's paths are kept without their
    // leading slash, so /tmp/x/Plans is stored as tmp/x/Plans. Only the pane's state is written
    // here, so a test that reads the selector afterwards has to sync it first.
    window.pane(LEFT).state().path = QDir::cleanPath(folder).mid(1);
}

// Flattens a recorded box into "kind | title | text", so that one string comparison covers all
// three parts.
QString box(const PromptRecord& record)
{
    // Any kind but Warning is written as "information".
    const char* kind = record.kind == PromptRecord::Kind::Warning ? "warning" : "information";
    // The three values are filled in by a single arg call, so a %1 inside a title or text stays as
    // it is instead of being replaced by a later value.
    return QStringLiteral("%1 | %2 | %3").arg(QLatin1String(kind), record.title, record.text);
}

// The boxes come in the order they were recorded. Comparing the whole list also fails on a box too
// many, which looking at the last record alone would miss.
QStringList boxes(const TestWindow& window)
{
    QStringList shown;
    for (const PromptRecord& record : window.prompts().records())
        shown.append(box(record));
    return shown;
}

// Every name, kind and byte below `root`.
QByteArray tree_hash(const QString& root)
{
    QCryptographicHash hash(QCryptographicHash::Sha256);
    QStringList entries;
    // Hidden entries are walked too, so a change to a dot file alters the hash as well. The walk
    // goes into subfolders but leaves out "." and "..".
    QDirIterator walk(root, QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    while (walk.hasNext())
        entries.append(walk.next());
    // QDirIterator promises no order, and the hash depends on it; without the sort an unchanged
    // tree could give two different hashes.
    entries.sort();
    for (const QString& entry : std::as_const(entries)) {
        // The path goes in as the walk gives it, beginning with `root`, so two hashes can be
        // compared only when they were taken of the same root.
        hash.addData(entry.toUtf8());
        QFile file(entry);
        // Folders add just their path, and files their content as well. A file that cannot be
        // opened adds only its path.
        if (QFileInfo(entry).isFile() && file.open(QIODevice::ReadOnly))
            hash.addData(file.readAll());
    }
    return hash.result();
}

// A folder test that holds every test of `blocked` until released.
cvn::test::WindowSetup blocking_setup(const std::shared_ptr<cvn::test::BlockingGate>& gate, const QString& blocked)
{
    WindowSetup setup = cvn::test::gated_setup();
    // The lambda holds its own shared pointer to the gate, so a folder test still waiting inside
    // it keeps the gate alive even if the caller has let go of its pointer.
    setup.folder_test = [gate, blocked](const QString& folder) {
        // Only the exact string `blocked` waits; a parent, a child or another spelling of the same
        // folder is answered from the disk at once.
        if (folder == blocked)
            gate->pass();
        return QFileInfo(folder).isDir();
    };
    return setup;
}

const QString UNAVAILABLE_TITLE = QStringLiteral("Saved location unavailable");

}  // namespace

// Each test builds its own TestWindow, acts through a pane button, the location catalogue or the
// window, and then reads back the preferences, the pane state, the selector, the status line or
// the recorded boxes. A slot ending in _data fills the table from which Qt Test runs the slot of
// the same name, once for each row.
class TestWayfoldSavedLocations : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void refusals_come_in_order_data()
    {
        QTest::addColumn<QString>("shown");  // what the left pane shows
        QTest::addColumn<int>("saved");      // other saved folders
        QTest::addColumn<bool>("also_saved");
        QTest::addColumn<QString>("refusal");
        const QString unavailable = QStringLiteral("This local folder is unavailable. Open an existing folder first.");
        const QString temporary = QStringLiteral("Backup and temporary cloud download folders cannot be saved.");
        // "backup pane" is not a path: it makes the test switch to the backup's own location. The
        // next row reaches a folder under the same root through the local drive and expects a
        // different text.
        QTest::newRow("the offline backup") << "backup pane" << 0 << false
                                            << "The incomplete Halvorn offline backup cannot be saved as a location.";
        QTest::newRow("inside the backup root") << "backup/inner" << 0 << false << temporary;
        QTest::newRow("inside the preview folder") << "preview" << 0 << false << temporary;
        QTest::newRow("a vanished folder") << "gone" << 0 << false << unavailable;
        // Six others and the folder itself make seven, so the list is full as well. The expected
        // text shows that the duplicate is reported before the limit.
        QTest::newRow("already saved, with 7 saved") << "folder" << 6 << true << "This folder is already in Saved locations.";
        QTest::newRow("an eighth") << "folder" << 7 << false
                                   << "You can save up to 7 locations. Remove one in Settings before saving another.";
        // Six others leave room for one more. The empty refusal means that the save has to
        // succeed, and it sends this row on to the checks at the end of the test.
        QTest::newRow("a seventh") << "folder" << 6 << false << "";
    }

    void refusals_come_in_order()
    {
        QFETCH(QString, shown);
        QFETCH(int, saved);
        QFETCH(bool, also_saved);
        QFETCH(QString, refusal);
        cvn::test::TempTree tree;
        const QString folder = tree.make_folder("Work/Plans");
        const QString backup = tree.make_folder("backup");
        const QString preview = cvn::preview_folder_path() + QStringLiteral("/0123/inner");
        // The folder is really created, so its refusal cannot come from a missing folder.
        QVERIFY(QDir().mkpath(preview));
        WindowSetup setup = cvn::test::gated_setup();
        setup.offline_backup_root = backup;
        // With `saved` at 6 this makes and saves other/0 to other/5; they are real folders,
        // different from the one the pane shows.
        for (int index = 0; index < saved; ++index)
            setup.saved_locations.append({"local", tree.make_folder(QStringLiteral("other/%1").arg(index))});
        if (also_saved)
            setup.saved_locations.append({"local", folder});
        TestWindow window(setup);
        // Only this row goes through switch_location with an id made from the backup root; the
        // others put a path on the local drive.
        if (shown == QLatin1String("backup pane"))
            window->switch_location(LEFT, cvn::offline_backup_location_id(backup));
        else if (shown == QLatin1String("backup/inner"))
            show_folder(*window, tree.make_folder("backup/inner"));
        else if (shown == QLatin1String("preview"))
            show_folder(*window, preview);
        else if (shown == QLatin1String("gone"))
            show_folder(*window, tree.path("gone"));
        else
            show_folder(*window, folder);
        // Taken after the pane was moved, so the later comparison sees only what the save itself
        // changed.
        const QList<SavedEntry> before = window->preferences().saved_locations;

        QString id;
        // The text is empty when nothing was refused, so one comparison serves both the refusals
        // and the successful row. `id` is set only if the save returns.
        QCOMPARE(cvn::test::user_error_text([&] { id = window->location_catalogue().save_current_location(LEFT); }),
                 refusal);
        if (!refusal.isEmpty()) {
            QCOMPARE(window->preferences().saved_locations, before);
            return;
        }
        const SavedEntry entry{"local", folder};
        QCOMPARE(id, cvn::saved_id(entry));
        QCOMPARE(window->preferences().saved_locations.last(), entry);
        // A second Preferences read from the same path shows that the entry reached the disk and
        // not just the window's memory.
        QCOMPARE(cvn::Preferences(window.preferences_path()).saved_locations, window->preferences().saved_locations);
        QCOMPARE(window->pane(LEFT).state().selected_saved_id, std::optional<QString>(id));
        QCOMPARE(window->pane(LEFT).selector()->current_id(), id);
        // The other pane has to offer the new entry too, without selecting it; findData gives -1
        // for an id it does not hold.
        QVERIFY(window->pane(RIGHT).selector()->findData(id) >= 0);
        // The name is the last part of the path: Work/Plans gives Plans.
        QCOMPARE(window->status_label->text(), QStringLiteral("Saved location: Plans"));
    }

    // The pane of a named connection is refused first, whatever it shows.
    void only_the_builtin_cloud_is_saved_from_a_cloud_pane()
    {
        TestWindow window(cvn::test::gated_setup());
        window->pane(RIGHT).show_location(cvn::Location("connection:work", "Work · Live", "cloud", "work"), 1);
        QCOMPARE(cvn::test::user_error_text([&] { window->location_catalogue().save_current_location(RIGHT); }),
                 QStringLiteral("Only live Halvorn folders can be saved from the cloud pane."));
    }

    void the_cloud_root_is_saved_as_home()
    {
        WindowSetup setup;
        setup.account = cvn::test::unreachable_account();
        setup.gate = cvn::test::ListingGate::create();
        TestWindow window(setup);
        // The save below takes whatever the right pane shows, so the test first makes sure that
        // this is the built-in cloud.
        QCOMPARE(window->pane(RIGHT).state().location.id(), QStringLiteral("cloud"));
        window->location_catalogue().save_location_from_button(RIGHT);
        // The cloud root is stored with an empty path. The same entry reads as "Home" in the
        // status line and as "/" in the box.
        QCOMPARE(window->preferences().saved_locations, (QList<SavedEntry>{{"cloud", ""}}));
        QCOMPARE(window->status_label->text(), QStringLiteral("Saved location: Halvorn: Home"));
        QCOMPARE(boxes(window), QStringList{"information | Saved location | The folder path has been saved to Saved "
                                            "locations in the dropdown list:\n\nHalvorn: /"});
    }

    void the_save_button_says_what_happened()
    {
        cvn::test::TempTree tree;
        const QString folder = tree.make_folder("Plans");
        TestWindow window(cvn::test::gated_setup());
        show_folder(*window, folder);
        window->pane(LEFT).widgets().save_location->click();
        // The first click saved the folder, so the second meets it in the list. The button reports
        // that refusal in an information box, where save_current_location would raise it as an
        // error.
        window->pane(LEFT).widgets().save_location->click();
        QCOMPARE(boxes(window),
                 (QStringList{"information | Saved location | The folder path has been saved to Saved locations in "
                              "the dropdown list:\n\n"
                                  + folder,
                              "information | Save location | This folder is already in Saved locations."}));
    }

    void a_failed_save_keeps_the_list()
    {
        cvn::test::TempTree tree;
        TestWindow window(cvn::test::gated_setup());
        show_folder(*window, tree.make_folder("Plans"));
        // Refused only now, when the window is built and the pane shows its folder, so the save
        // under test is the one that meets the failure.
        window.refuse_preferences_saves(true);
        QCOMPARE(cvn::test::user_error_text([&] { window->location_catalogue().save_current_location(LEFT); }),
                 QStringLiteral("Could not save this location. Check folder permissions."));
        QVERIFY(window->preferences().saved_locations.isEmpty());
        // The pane must not keep a selected id either, since it would point to an entry that the
        // list does not hold.
        QVERIFY(!window->pane(LEFT).state().selected_saved_id);
    }

    // The remove button forgets the entry; the folder and its files stay
    // exactly as they were.
    void the_remove_button_keeps_the_folder()
    {
        cvn::test::TempTree tree;
        const QString folder = tree.make_folder("Plans");
        tree.make_file("Plans/a.txt", "alpha");
        // A file one level further down makes the hash cover nested content as well.
        tree.make_file("Plans/sub/b.txt", "beta");
        const QByteArray before = tree_hash(folder);
        const SavedEntry entry{"local", folder};
        WindowSetup setup = cvn::test::gated_setup();
        setup.saved_locations = {entry};
        TestWindow window(setup);
        // The first click is made on the tree's root, which is not saved, and has to end in the
        // box saying so without touching the entry for Plans.
        show_folder(*window, tree.path());
        window->pane(LEFT).widgets().remove_location->click();
        show_folder(*window, folder);
        // show_folder changes only the pane's state, so the selector is brought up to date by hand
        // before it can show the saved entry.
        window->location_catalogue().sync_selectors();
        QCOMPARE(window->pane(LEFT).selector()->current_id(), cvn::saved_id(entry));
        window->pane(LEFT).widgets().remove_location->click();

        const QString kept = QStringLiteral("The folder and its files were not deleted.");
        QCOMPARE(boxes(window),
                 (QStringList{"information | Remove saved location | This folder is not in Saved locations.",
                              "information | Remove saved location | The folder has been removed from Saved "
                              "locations:\n\n"
                                  + folder + "\n\n" + kept}));
        QCOMPARE(window->status_label->text(),
                 QStringLiteral("The folder has been removed from Saved locations. ") + kept);
        QVERIFY(window->preferences().saved_locations.isEmpty());
        QVERIFY(cvn::Preferences(window.preferences_path()).saved_locations.isEmpty());
        // With its entry gone the selector falls back to the location the pane is on, the local
        // drive.
        QCOMPARE(window->pane(LEFT).selector()->current_id(), QStringLiteral("local"));
        QCOMPARE(tree_hash(folder), before);
    }

    void a_failed_removal_keeps_the_entry()
    {
        cvn::test::TempTree tree;
        const SavedEntry entry{"local", tree.make_folder("Plans")};
        WindowSetup setup = cvn::test::gated_setup();
        setup.saved_locations = {entry};
        TestWindow window(setup);
        show_folder(*window, entry.path);
        window.refuse_preferences_saves(true);
        // Unlike save_current_location, this call reports the failure in a warning box and not as
        // an error, so the test reads the boxes.
        window->location_catalogue().remove_current_saved_location(LEFT);
        QCOMPARE(boxes(window), QStringList{"warning | Remove saved location | Could not remove the saved location. "
                                            "Check folder permissions."});
        QCOMPARE(window->preferences().saved_locations, setup.saved_locations);
        // No saved entry has this id. remove_saved_location raises an error for it, which
        // user_error_text turns into the compared text.
        QCOMPARE(cvn::test::user_error_text([&] { window->remove_saved_location(QStringLiteral("saved:00000000000000000000")); }),
                 QStringLiteral("Select a saved location to remove."));
    }

    // "/" holds every folder, so only a test puts a pane on the transient
    // location of a saved folder; its removal moves the pane to the holder.
    void removing_a_transient_location_moves_its_pane()
    {
        cvn::test::TempTree tree;
        const SavedEntry entry{"local", tree.make_folder("Share/Plans")};
        const QString id = cvn::saved_id(entry);
        WindowSetup setup = cvn::test::gated_setup();
        setup.saved_locations = {entry};
        TestWindow window(setup);
        // The location carries the saved entry's own id, which ties the pane to the entry that is
        // about to be removed.
        window->set_location(RIGHT, cvn::Location(id, "Plans", "local", entry.path, "Saved folder",
                                                 "User-saved local folder"));
        // Makes sure the id is known to the window beforehand; otherwise the check that it is gone
        // after the removal would prove nothing.
        QVERIFY(window->locations().contains(id));

        window->remove_saved_location(id);

        QCOMPARE(window->pane(RIGHT).state().location.id(), QStringLiteral("local"));
        // The folder shown stays the same, but its path now counts from the local drive's root,
        // hence without the leading slash.
        QCOMPARE(window->pane(RIGHT).state().path, entry.path.mid(1));
        QVERIFY(!window->pane(RIGHT).state().selected_saved_id);
        QVERIFY(!window->locations().contains(id));
        QVERIFY(QDir(entry.path).exists());
    }

    // A saved folder opens through the longest root that holds it.
    void a_saved_folder_opens_through_the_location_holding_it_data()
    {
        QTest::addColumn<bool>("discovered");
        QTest::newRow("a discovered mount") << true;
        QTest::newRow("a user-added folder") << false;
    }

    void a_saved_folder_opens_through_the_location_holding_it()
    {
        QFETCH(bool, discovered);
        cvn::test::TempTree tree;
        const QString mount = tree.make_folder("mnt");
        const SavedEntry entry{"local", tree.make_folder("mnt/Work/Plans")};
        // The user-added holder comes with the setup. For a discovered one the setup names no
        // folder, and the test reports the mount itself further down.
        WindowSetup setup = discovered ? WindowSetup() : cvn::test::fixture_setup(mount);
        setup.saved_locations = {entry};
        TestWindow window(setup);
        const cvn::Location holder = discovered ? cvn::Location(cvn::filesystem_location_id(mount), "NAS", "local",
                                                                mount, "", "Mounted file system")
                                                : window->locations().get(cvn::test::fixture_id(mount));
        // The local drive is reported along with the mount, so two locations hold the saved folder
        // and the longer root has to win.
        if (discovered)
            window.discovery()->finish({window->locations().get("local"), holder});
        QVERIFY(window.settle());

        window->switch_location(LEFT, cvn::saved_id(entry));

        QCOMPARE(window->pane(LEFT).state().location, holder);
        // The path counts from the holder: .../mnt/Work/Plans under .../mnt gives Work/Plans.
        // Through the local drive it would be the whole path without its first slash.
        QCOMPARE(window->pane(LEFT).state().path, QStringLiteral("Work/Plans"));
        QCOMPARE(window->pane(LEFT).selector()->current_id(), cvn::saved_id(entry));
        QVERIFY(window.settle());
        // Checked again once the window has settled, because work finishing later must not move
        // the selector from the saved entry back to its holder.
        QCOMPARE(window->pane(LEFT).selector()->current_id(), cvn::saved_id(entry));
        QVERIFY(window.prompts().records().isEmpty());
    }

    void an_unreachable_saved_folder_stays_in_the_list_data()
    {
        QTest::addColumn<QString>("backend");
        QTest::addColumn<QString>("message");
        QTest::newRow("cloud without configuration")
            << "cloud" << "Halvorn is not configured. The saved folder remains in the list.";
        QTest::newRow("a vanished folder")
            << "local" << "Saved folder is unavailable: %1. It remains in the list until you remove it.";
    }

    void an_unreachable_saved_folder_stays_in_the_list()
    {
        QFETCH(QString, backend);
        QFETCH(QString, message);
        cvn::test::TempTree tree;
        // The local path is only named and never created, so the folder is missing from the start.
        const SavedEntry entry{backend, backend == QLatin1String("cloud") ? QStringLiteral("alpha/docs")
                                                                          : tree.path("gone")};
        WindowSetup setup = cvn::test::gated_setup();
        setup.saved_locations = {entry};
        TestWindow window(setup);

        window->switch_location(LEFT, cvn::saved_id(entry));

        // Only the local message has a place for the path; calling arg on the cloud text, which
        // has no %1, would make Qt print a warning.
        const QString text = message.contains(QLatin1String("%1")) ? message.arg(entry.path) : message;
        QCOMPARE(boxes(window), QStringList{"warning | " + UNAVAILABLE_TITLE + " | " + text});
        QCOMPARE(window->status_label->text(), text);
        QCOMPARE(window->pane(LEFT).state().location.id(), QStringLiteral("local"));
        // The selector must return to the local drive, where the pane still is, and not stay on
        // the entry that failed to open.
        QCOMPARE(window->pane(LEFT).selector()->current_id(), QStringLiteral("local"));
        QCOMPARE(window->preferences().saved_locations, setup.saved_locations);
    }

    // A folder on a mount that does not answer is given up at the check's
    // deadline: the box comes within a second and the window goes on.
    void a_hung_mount_answers_within_a_second_data()
    {
        QTest::addColumn<bool>("saving");
        QTest::newRow("saving") << true;
        QTest::newRow("opening") << false;
    }

    void a_hung_mount_answers_within_a_second()
    {
        QFETCH(bool, saving);
        cvn::test::TempTree tree;
        const QString folder = tree.make_folder("nas/Plans");
        auto gate = cvn::test::BlockingGate::create();
        WindowSetup setup = blocking_setup(gate, folder);
        const SavedEntry entry{"local", folder};
        // Only the opening run needs the entry in the list. When saving, it would make the folder
        // a duplicate.
        if (!saving)
            setup.saved_locations = {entry};
        TestWindow window(setup);
        QElapsedTimer timer;
        // Started after the window is built, so the second covers only the save or the switch.
        timer.start();
        if (saving) {
            show_folder(*window, folder);
            window->location_catalogue().save_location_from_button(LEFT);
        } else {
            window->switch_location(LEFT, cvn::saved_id(entry));
        }
        const qint64 elapsed = timer.elapsed();
        QVERIFY2(elapsed < 1000, qPrintable(QString::number(elapsed)));
        // Exactly one folder test went in: the answer came from the deadline and the folder was
        // not tried again.
        QCOMPARE(gate->entered(), 1);
        QCOMPARE(window.prompts().records().size(), 1);
        QCOMPARE(window.prompts().records().first().title,
                 saving ? QStringLiteral("Save location") : UNAVAILABLE_TITLE);
        // The folder test is still held in the gate at this point. It is let go and seen to leave
        // before the test ends, so that no waiting thread is left behind.
        gate->release();
        QTRY_COMPARE(gate->left(), 1);
    }
};

CVN_TEST_MAIN(TestWayfoldSavedLocations)
#include "tst_wayfold_saved_locations.moc"
