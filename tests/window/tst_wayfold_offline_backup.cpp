// Choosing the offline backup: the folder dialog, its refusals, a
// preferences file that cannot be saved, and a pane that showed the old
// backup moving to the new one.
#include "window/wayfold.h"

#include "cvn/location_ids.h"
#include "cvn/ui/draggable_table_widget.h"
#include "support/fixtures/temp_tree.h"
#include "support/fixtures/test_main.h"
#include "support/fixtures/test_window.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

using cvn::PaneId;
using cvn::test::PromptRecord;
using cvn::test::PromptReply;
using cvn::test::TempTree;
using cvn::test::TestWindow;
using cvn::test::WindowSetup;

namespace {

// Both titles are compared whole with the recorded prompts, so a change of wording in the window
// has to be made here too.
const QString DIALOG_TITLE = QStringLiteral("Choose local Halvorn backup root (mirrors the Halvorn user root)");
const QString FAILURE_TITLE = QStringLiteral("Cannot set Halvorn offline backup");

}  // namespace

// The tests that choose a folder script the dialog's reply first, then call
// choose_offline_backup() and read what was shown from the prompt records: record 0 is the folder
// dialog, record 1 a warning if there was one. The last test sets the root on the catalogue
// directly, since its subject is the pane and not the dialog.
class TestWayfoldOfflineBackup : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void the_dialog_starts_at_the_current_root_or_home()
    {
        TempTree backup;
        WindowSetup setup;
        setup.offline_backup_root = backup.path();
        // Without a root the dialog starts at the home folder and the preference stays empty; with
        // one, both are the backup's path. Cancelling must change neither.
        for (const bool set : {false, true}) {
            TestWindow window(set ? setup : WindowSetup{});
            // The reply has to be waiting before the dialog is asked for, because
            // choose_offline_backup() has its answer by the time it returns.
            window.prompts().script(PromptReply::cancel());
            window->choose_offline_backup();
            const QList<PromptRecord>& records = window.prompts().records();
            QCOMPARE(records.size(), qsizetype(1));
            QCOMPARE(records[0].kind, PromptRecord::Kind::Directory);
            QCOMPARE(records[0].title, DIALOG_TITLE);
            QCOMPARE(records[0].initial, set ? backup.path() : QDir::homePath());
            QCOMPARE(window->preferences().offline_backup_root, set ? backup.path() : QString());
        }
    }

    void a_chosen_folder_becomes_the_backup()
    {
        TempTree backup;
        TestWindow window;
        window.prompts().script(PromptReply::path(backup.path()));
        window->choose_offline_backup();
        // One record is the folder dialog alone, so no warning followed it.
        QCOMPARE(window.prompts().records().size(), qsizetype(1));
        // Checked before the lines below dereference the optional; a failed QVERIFY leaves the
        // test here.
        QVERIFY(window->location_catalogue().offline_backup_location());
        QCOMPARE(window->location_catalogue().offline_backup_location()->root(), backup.path());
        QCOMPARE(window->location_catalogue().offline_backup_location()->id(),
                 cvn::offline_backup_location_id(backup.path()));
        QVERIFY(window->locations().contains(window->location_catalogue().offline_backup_location()->id()));
        // A second Preferences object reads the file again, which shows that the root was written
        // to disk and not just kept in memory.
        QCOMPARE(cvn::Preferences(window.preferences_path()).offline_backup_root, backup.path());
    }

    void refusals_reach_a_warning_and_keep_the_old_root_data()
    {
        // The flag also decides what is chosen: false answers the dialog with a file, true with a
        // proper folder that then cannot be stored.
        QTest::addColumn<bool>("unsavable");
        QTest::addColumn<QString>("message");
        QTest::newRow("not a folder") << false << "Offline backup root must be an existing folder";
        QTest::newRow("preferences cannot be saved")
            << true << "Could not save the Halvorn backup folder. Check folder permissions.";
    }

    void refusals_reach_a_warning_and_keep_the_old_root()
    {
        QFETCH(bool, unsavable);
        QFETCH(QString, message);
        TempTree old_backup;
        TempTree chosen;
        const QString file = chosen.make_file("a-file.txt", "x");
        WindowSetup setup;
        setup.offline_backup_root = old_backup.path();
        TestWindow window(setup);
        // A copy and not a reference, so that it still holds the old values if the catalogue's own
        // location is replaced.
        const cvn::Location old_location = *window->location_catalogue().offline_backup_location();
        if (unsavable) {
            // The preferences file's folder becomes a file.
            const QString folder = QFileInfo(window.preferences_path()).absolutePath();
            // With a plain file at the folder's path, nothing can be created below it. Unlike
            // permission bits, this also stops a process that runs as root.
            QVERIFY(QDir(folder).removeRecursively());
            QFile in_the_way(folder);
            QVERIFY(in_the_way.open(QIODevice::WriteOnly));
        }

        window.prompts().script(PromptReply::path(unsavable ? chosen.path() : file));
        window->choose_offline_backup();
        const QList<PromptRecord>& records = window.prompts().records();
        // The folder dialog and then exactly one warning.
        QCOMPARE(records.size(), qsizetype(2));
        QCOMPARE(records[1].kind, PromptRecord::Kind::Warning);
        QCOMPARE(records[1].title, FAILURE_TITLE);
        QCOMPARE(records[1].text, message);
        // A refusal must leave all three places as they were: the preference in memory, the
        // catalogue's location and the window's list of locations.
        QCOMPARE(window->preferences().offline_backup_root, old_backup.path());
        QCOMPARE(*window->location_catalogue().offline_backup_location(), old_location);
        QVERIFY(window->locations().contains(old_location.id()));
    }

    void a_pane_on_the_old_backup_moves_to_the_new_one_data()
    {
        QTest::addColumn<bool>("folder_there");
        QTest::newRow("the folder is in the new backup: kept") << true;
        QTest::newRow("it is not: the root") << false;
    }

    void a_pane_on_the_old_backup_moves_to_the_new_one()
    {
        QFETCH(bool, folder_there);
        TempTree old_backup;
        old_backup.make_folder("bucket/folder");
        TempTree new_backup;
        // The old backup's folder is empty, so a row seen later can come only from this file in
        // the new backup.
        if (folder_there)
            new_backup.make_file("bucket/folder/copy.txt", "x");
        WindowSetup setup;
        setup.offline_backup_root = old_backup.path();
        TestWindow window(setup);
        window->set_location(PaneId::Right, *window->location_catalogue().offline_backup_location());
        // The path is written straight into the pane's state, and the refresh then lists it. It is
        // relative to the backup's root, which is why it can carry over to another root.
        window->pane(PaneId::Right).state().path = "bucket/folder";
        window->refresh_pane(PaneId::Right);

        window->location_catalogue().set_offline_backup_root(new_backup.path());
        // The id is made from the root's path, so a new root means a new location and the old id
        // has to be gone from the list.
        QVERIFY(!window->locations().contains(cvn::offline_backup_location_id(old_backup.path())));
        QCOMPARE(window->pane(PaneId::Right).state().location,
                 *window->location_catalogue().offline_backup_location());
        QCOMPARE(window->location_catalogue().offline_backup_location()->root(), new_backup.path());
        // With "bucket/folder" in the new backup the pane stays in it; without it the path becomes
        // empty, which is the root. These checks come before settle(), so the pane's state must
        // change within the call itself.
        QCOMPARE(window->pane(PaneId::Right).state().path, folder_there ? QString("bucket/folder") : QString());
        QVERIFY(window.settle());
        // One row is copy.txt in the kept folder. Zero rows is the root of a new backup with
        // nothing in it.
        QCOMPARE(window->table(PaneId::Right)->rowCount(), folder_there ? 1 : 0);
    }
};

CVN_TEST_MAIN(TestWayfoldOfflineBackup)
#include "tst_wayfold_offline_backup.moc"
