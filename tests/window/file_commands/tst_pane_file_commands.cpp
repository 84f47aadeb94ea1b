// The pane file commands in the window: create and rename with their texts,
// the move to Trash with its progress and a vanished item, a bucket's cloud
// Trash on s3rver (view, restore onto a taken path, keys refused inside it),
// the named-connection guard and a bad search result for every command, and
// two panes renaming at once through shut-down.
#include "cvn/location_ids.h"
#include "cvn/ui/draggable_table_widget.h"
#include "cvn/ui/elided_path_label.h"
#include "cvn/ui/pane_row_roles.h"
#include "cvn/ui/process_status_label.h"
#include "storage/builtin/cloud_buckets_provider.h"
#include "storage/local/local_provider.h"
#include "support/fakes/blocking_gate.h"
#include "support/fakes/held_provider.h"
#include "support/fixtures/file_commands_fixture.h"
#include "support/fixtures/pane_fixture.h"
#include "support/fixtures/test_main.h"
#include "support/s3/cloud_account_server.h"
#include "window/file_commands/delete_worker.h"

#include <QLabel>
#include <QPropertyAnimation>
#include <QRegularExpression>
#include <QTimer>

// Runs pane commands against a full window and reads back what a user would see: the boxes asked,
// the status line, the operation panel and the resulting folder or bucket. Where a box needs an
// answer, the test scripts the reply first, then starts the command and waits for its job or for
// the shut-down before checking results. Gates placed in front of the storage provider hold a job
// at a known point, so that its running state can be checked without a race. The metatype below
// lets a command be a column of a data table.
Q_DECLARE_METATYPE(cvn::ui::PaneCommand)

using cvn::PaneId;
using cvn::test::pick;
using cvn::test::PromptRecord;
using cvn::test::PromptReply;
using cvn::test::row_of;
using cvn::test::show_connection;
using cvn::test::TestWindow;
using cvn::test::TwoFolders;
using cvn::test::WindowSetup;
using cvn::ui::PaneCommand;

namespace {

constexpr PaneId LEFT = PaneId::Left;
constexpr PaneId RIGHT = PaneId::Right;
// Refusals inside a bucket's Trash appear on the status line, not in a box, so tests compare the
// line with this text.
const QString INSIDE_TRASH = QStringLiteral("Items in the Trash can only be restored or permanently deleted.");

// Gives both names that one trashed item leaves in the local Trash: the item itself and its
// restore note. Trashing "a" once gives two, such as "20300102-030405-0a1b2c3d-a" and the same
// name ending in ".restore.txt". An entry left by an earlier trashing of the same name would be
// counted too.
QStringList local_trash_entries(const QString& name)
{
    // The anchors keep "a" from matching an entry for "abc", and the escape keeps the dot of
    // "gone.txt" from standing for any character.
    const QRegularExpression entry(QStringLiteral("^\\d{8}-\\d{6}-[0-9a-f]{8}-%1(\\.restore\\.txt)?$")
                                       .arg(QRegularExpression::escape(name)));
    QStringList found;
    for (const QString& item : cvn::test::entries(cvn::LocalProvider::trash_root())) {
        if (entry.match(item).hasMatch())
            found.append(item);
    }
    return found;
}

// Anchored at the start of the key, so an object counts as trashed when the Trash folder is at the
// top of the bucket; a plain "a.zip" is dropped.
QStringList trash_keys(const cvn::test::CloudAccountServer& server, const QString& bucket)
{
    return server.keys(bucket).filter(QRegularExpression(QStringLiteral("^\\.wayfold-trash/")));
}

}  // namespace

// Qt Test runs the private slots in the order they are declared and calls a slot once for each row
// of the slot with the same name and "_data". Helpers must stay outside this section, or they
// would be run as tests.
class TestPaneFileCommands : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // A row describes one input box and its outcome. Both commands share the table because they
    // treat the typed name alike: blanks around it are cut, and a name already in the folder
    // brings a warning.
    void create_and_rename_data()
    {
        QTest::addColumn<QString>("command");  // "create", or "rename" of a.txt
        QTest::addColumn<bool>("cancel");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("box_title");  // empty: no box after the input box
        QTest::addColumn<QString>("box_text");
        QTest::addColumn<QStringList>("entries");

        // Listings are compared in order, so expected names are written sorted. The rows that
        // refuse, cancel or change nothing share this one.
        const QStringList untouched{"a.txt", "b.txt", "sub"};
        QTest::newRow("blanks around a new folder's name") << "create" << false << "  new  " << "" << ""
                                                           << QStringList{"a.txt", "b.txt", "new", "sub"};
        // Refused without a box: the row expects the input box alone, and neither "a" nor "b" may
        // appear as a folder.
        QTest::newRow("a separator in a new folder's name") << "create" << false << "a/b" << "" << "" << untouched;
        QTest::newRow("a backslash in a new folder's name") << "create" << false << "a\\b" << "" << "" << untouched;
        QTest::newRow("a new folder's name taken")
            << "create" << false << "sub" << "Duplicate Folder" << "A file or folder named 'sub' already exists."
            << untouched;
        // Once trimmed, this is the item's present name. It has to end quietly instead of being
        // reported as a duplicate of itself.
        QTest::newRow("renamed to itself") << "rename" << false << " a.txt " << "" << "" << untouched;
        QTest::newRow("rename cancelled") << "rename" << true << "" << "" << "" << untouched;
        QTest::newRow("renamed to a sibling's name")
            << "rename" << false << "b.txt" << "Duplicate Name" << "'b.txt' already exists." << untouched;
        // The new name sorts after "sub", which is why it comes last here although it replaces the
        // first entry.
        QTest::newRow("renamed") << "rename" << false << "z.txt" << "" << ""
                                 << QStringList{"b.txt", "sub", "z.txt"};
    }

    void create_and_rename()
    {
        QFETCH(QString, command);
        QFETCH(bool, cancel);
        QFETCH(QString, typed);
        QFETCH(QString, box_title);
        QFETCH(QString, box_text);
        QFETCH(QStringList, entries);

        TwoFolders panes;
        panes.left.make_file("a.txt", "a");
        panes.left.make_file("b.txt", "b");
        panes.left.make_folder("sub");
        // The files were made after the pane was set up, so it has to list again before "a.txt"
        // can be picked or a taken name noticed.
        QVERIFY(panes.relist());
        TestWindow& window = panes.window();
        // Scripted ahead of the command, because the box is asked while the command runs and has
        // to find its answer waiting.
        window.prompts().script(cancel ? PromptReply::cancel() : PromptReply::text(typed));
        if (command == QLatin1String("create")) {
            window->run_pane_command(LEFT, PaneCommand::create_folder);
        } else {
            pick(*window, LEFT, "a.txt");
            window->run_pane_command(LEFT, PaneCommand::rename);
        }
        QVERIFY(cvn::test::file_jobs_done(window));

        const QList<PromptRecord>& records = window.prompts().records();
        QVERIFY2(window.prompts().problems().isEmpty(), qPrintable(cvn::test::prompt_problems(window)));
        QCOMPARE(records.at(0).kind, PromptRecord::Kind::Text);
        if (command == QLatin1String("create")) {
            QCOMPARE(records.at(0).title, QStringLiteral("Create Folder"));
            QCOMPARE(records.at(0).text, QStringLiteral("Folder name:"));
        } else {
            QCOMPARE(records.at(0).title, QStringLiteral("Rename"));
            QCOMPARE(records.at(0).text, QStringLiteral("New name for 'a.txt':"));
            QCOMPARE(records.at(0).initial, QStringLiteral("a.txt"));
        }
        // The count matters as much as the texts: in a row without a title, a single record proves
        // that the name was refused or accepted without a second box.
        QCOMPARE(records.size(), box_title.isEmpty() ? 1 : 2);
        if (!box_title.isEmpty()) {
            QCOMPARE(records.at(1).kind, PromptRecord::Kind::Warning);
            QCOMPARE(records.at(1).title, box_title);
            QCOMPARE(records.at(1).text, box_text);
        }
        QCOMPARE(cvn::test::entries(panes.left.path()), entries);
        // A pane's table is disabled while its job runs, so it has to be usable again after
        // success, refusal and cancel alike.
        QVERIFY(window->table(LEFT)->isEnabled());
    }

    // A search result sits in a subfolder of the pane's folder, so the new name has to be joined
    // to the result's own parent and not to the folder the pane is on.
    void a_search_result_is_renamed_in_its_own_folder()
    {
        TwoFolders panes;
        panes.left.make_file("deep/er/c.txt", "c");
        TestWindow& window = panes.window();
        // The pair is the name in the row and the path relative to the pane's folder. The pane
        // needs no relisting, as the row is put there directly.
        cvn::test::show_search_results(*window, LEFT, {{"c.txt", "deep/er/c.txt"}});
        window.prompts().script(PromptReply::text("d.txt"));
        window->rename_item(LEFT, 0);
        QVERIFY(cvn::test::file_jobs_done(window));
        QVERIFY2(window.prompts().problems().isEmpty(), qPrintable(cvn::test::prompt_problems(window)));
        QCOMPARE(cvn::test::entries(panes.left.path("deep/er")), QStringList{"d.txt"});
        // A rename that used the pane's folder would leave "d.txt" beside "deep" here.
        QCOMPARE(cvn::test::entries(panes.left.path()), QStringList{"deep"});
    }

    void a_search_result_without_a_valid_path_stops_the_command_data()
    {
        QTest::addColumn<PaneCommand>("command");
        QTest::newRow("rename") << PaneCommand::rename;
        QTest::newRow("move to Trash") << PaneCommand::delete_items;
        QTest::newRow("compress") << PaneCommand::compress_to_zip;
        QTest::newRow("extract") << PaneCommand::extract_here;
    }

    // The refusal is read straight after the call, with no wait for a job: the path has to be
    // checked before a box is asked or a worker started.
    void a_search_result_without_a_valid_path_stops_the_command()
    {
        QFETCH(PaneCommand, command);
        TwoFolders panes;
        panes.left.make_file("a.txt");
        TestWindow& window = panes.window();
        // Tidied up, this path would lead to "a.txt", which does exist. The command must therefore
        // refuse the ".." itself; it cannot pass the test by failing to find the item.
        cvn::test::show_search_results(*window, LEFT, {{"a.txt", "one/../a.txt"}});
        pick(*window, LEFT, "a.txt");
        window->run_pane_command(LEFT, command);
        QCOMPARE(window->status_label->text(), cvn::test::BAD_SEARCH_RESULT);
        QVERIFY(window.prompts().records().isEmpty());
        QVERIFY(panes.left.exists("a.txt"));
    }

    // Follows one move to Trash from the question through both progress reports to the finished
    // panel, then looks at what lies in the pane's folder and in the Trash.
    void two_items_go_to_the_trash_with_their_progress()
    {
        // The job's trashes wait until the test listens to its progress.
        const std::shared_ptr<cvn::test::BlockingGate> gate = cvn::test::BlockingGate::create();
        WindowSetup setup;
        // Wraps the normal provider for the location, so the trashing is real and merely delayed.
        // The lambdas copy the shared pointer, which keeps the gate alive for as long as a
        // provider may still call it.
        setup.providers = [gate](const cvn::Location& location) -> std::unique_ptr<cvn::StorageProvider> {
            return std::make_unique<cvn::test::HeldProvider>(cvn::ProviderFactory::builtin({})(location),
                                                              [gate](const QString&) { gate->pass(); });
        };
        TwoFolders panes(setup);
        const QString a = panes.left.make_file("a", "first");
        panes.left.make_file("b", "second");
        panes.left.make_file("c", "stays");
        QVERIFY(panes.relist());
        TestWindow& window = panes.window();
        // Stops the test here if a row is missing, before the question could list fewer items than
        // expected.
        QCOMPARE(cvn::test::select(*window, LEFT, {"a", "b"}), 2);
        window.prompts().script(PromptReply::answer(cvn::ui::Answer::Yes));

        window->delete_items(LEFT);
        // The question is answered within the call, so the worker already exists when it returns.
        // The gate keeps it from finishing before the test has connected to it.
        QCOMPARE(window->file_commands().delete_workers().size(), 1);
        auto* worker = qobject_cast<cvn::DeleteWorker*>(window->file_commands().delete_workers().at(0));
        QVERIFY(worker);
        QList<std::pair<QString, int>> shown;
        // Queued after the part's own connection: the panel has taken each report.
        connect(worker, &cvn::DeleteWorker::progress, this, [&shown, &window](int, const QString&) {
            // Takes the animation's end value, which is the reported percentage; the value on
            // display depends on how far the animation has run by then.
            shown.append({window->operation_label->full_text(),
                          window->operation_panel().operation_animation().endValue().toInt()});
        }, Qt::QueuedConnection);
        // Read before the gate opens and before events are handled, so no progress report can have
        // replaced the starting text yet.
        QCOMPARE(window->status_label->text(), QStringLiteral("Moving item(s) to Trash…"));
        QVERIFY(!window->table(LEFT)->isEnabled());
        // One release is enough for both items; the gate does not close again behind the first.
        gate->release();
        QVERIFY(cvn::test::file_jobs_done(window));

        const PromptRecord& question = window.prompts().records().at(0);
        QCOMPARE(question.title, QStringLiteral("Move to Trash"));
        QCOMPARE(question.text, QStringLiteral("Move the selected item(s) to Trash?\n\n• a\n• b\n\nFolders and "
                                               "everything inside them can be recovered from the application "
                                               "trash storage."));
        QCOMPARE(question.default_button, QStringLiteral("No"));
        // The percentage counts the named item as done: 1 of 2 gives 50 and 2 of 2 gives 100.
        // Comparing the whole list also proves one report per item, in the order of the rows.
        QCOMPARE(shown, (QList<std::pair<QString, int>>{{"Moving to Trash: a", 50}, {"Moving to Trash: b", 100}}));
        QCOMPARE(window->operation_label->full_text(), QStringLiteral("Moved to Trash"));
        QCOMPARE(window->operation_eta_label->text(), QStringLiteral("Complete"));
        QCOMPARE(window->status_label->text(), QStringLiteral("Moved to Trash"));
        QCOMPARE(cvn::test::entries(panes.left.path()), QStringList{"c"});
        // Each entry is "<stamp>-<8 hex>-name" with its ".restore.txt" naming the former path.
        const QStringList entries = local_trash_entries("a");
        QCOMPARE(entries.size(), 2);
        // The filter picks the note out of the two entries, whichever is listed first.
        QFile note(cvn::LocalProvider::trash_root() + '/' + entries.filter(".restore.txt").at(0));
        QVERIFY(note.open(QIODevice::ReadOnly));
        // The note holds the full former path, not just the name; a restore has nothing else in
        // the entry's name to tell it the folder.
        QCOMPARE(QString::fromUtf8(note.readAll()), a);
        QCOMPARE(local_trash_entries("b").size(), 2);
    }

    void a_vanished_item_is_reported_not_found()
    {
        TwoFolders panes;
        panes.left.make_file("gone.txt");
        QVERIFY(panes.relist());
        TestWindow& window = panes.window();
        QCOMPARE(cvn::test::select(*window, LEFT, {"gone.txt"}), 1);
        // Removed behind the pane's back after the selection, so the row is still there and it is
        // the job that meets the missing item.
        QVERIFY(QFile::remove(panes.left.path("gone.txt")));
        window.prompts().script(PromptReply::answer(cvn::ui::Answer::Yes));
        window->run_pane_command(LEFT, PaneCommand::delete_items);
        QVERIFY(cvn::test::file_jobs_done(window));

        const QList<PromptRecord>& records = window.prompts().records();
        // The question comes first and the error box second; a third record would mean the failure
        // was reported twice.
        QCOMPARE(records.size(), 2);
        QCOMPARE(records.at(1).title, QStringLiteral("Trash Error"));
        QCOMPARE(records.at(1).text, QStringLiteral("Not found: “gone.txt”. It may have been moved or deleted."));
        QCOMPARE(window->status_label->text(), QStringLiteral("Trash operation failed"));
        QCOMPARE(window->operation_label->full_text(), QStringLiteral("Trash operation failed"));
        QCOMPARE(window->operation_eta_label->text(), QStringLiteral("Stopped"));
        // A failed move must leave neither an entry nor a restore note behind.
        QVERIFY(local_trash_entries("gone.txt").isEmpty());
    }

    void view_trash_needs_a_bucket_on_the_right_data()
    {
        QTest::addColumn<bool>("right_on_connection");
        QTest::newRow("right pane at the bucket list") << false;
        QTest::newRow("right pane on a named connection") << true;
    }

    // The command is started from the left pane, but the bucket whose Trash is wanted is the one
    // open on the right. Neither a list of buckets nor a named connection gives one.
    void view_trash_needs_a_bucket_on_the_right()
    {
        QFETCH(bool, right_on_connection);
        TestWindow window(cvn::test::gated_setup());
        if (right_on_connection) {
            show_connection(*window, RIGHT);
        } else {
            window->set_location(RIGHT, window->locations().get(cvn::CLOUD_ID));
        }
        window->run_pane_command(LEFT, PaneCommand::view_trash, true);
        QCOMPARE(window->status_label->text(), QStringLiteral("Open a cloud bucket before viewing its Trash"));
        // The message alone is not enough: the right pane must also not have moved into a Trash
        // folder.
        QVERIFY(!in_trash(window->pane(RIGHT).state().path));
    }

    void a_named_connection_refuses_every_command_data()
    {
        QTest::addColumn<PaneCommand>("command");
        QTest::newRow("create folder") << PaneCommand::create_folder;
        QTest::newRow("rename") << PaneCommand::rename;
        QTest::newRow("move to Trash") << PaneCommand::delete_items;
        QTest::newRow("view Trash") << PaneCommand::view_trash;
        QTest::newRow("restore") << PaneCommand::restore_from_trash;
        QTest::newRow("permanently delete") << PaneCommand::permanently_delete;
        QTest::newRow("compress") << PaneCommand::compress_to_zip;
        QTest::newRow("extract") << PaneCommand::extract_here;
    }

    // Here the pane that gives the command is itself on the connection, so even viewing the Trash
    // gets the read-only text and not the one about opening a bucket.
    void a_named_connection_refuses_every_command()
    {
        QFETCH(PaneCommand, command);
        TestWindow window(cvn::test::gated_setup());
        show_connection(*window, LEFT);
        window->run_pane_command(LEFT, command, true);
        QCOMPARE(window->status_label->text(), cvn::test::READ_ONLY_CONNECTION);
        QVERIFY(window.prompts().records().isEmpty());
        // Not busy means no worker was started for the pane, so there is nothing to wait for
        // before the window closes.
        QVERIFY(!window->file_commands().busy(LEFT));
    }

    // Trashed on the cloud, viewed from the left pane, restored onto a taken
    // path, and the keys the menu hides inside the Trash refused there.
    void the_cloud_trash_of_a_bucket()
    {
        const cvn::test::CloudAccountServer server(cvn::test::S3Backend::s3rver, {"photos"});
        // An archive is used because a double-click on one means extracting it, which gives the
        // test a third command to see refused inside the Trash.
        server.put("photos", "a.zip", "first");
        WindowSetup setup;
        setup.account = server.settings();
        TestWindow window(setup);
        QVERIFY(window.settle());
        QVERIFY(cvn::test::open_folder(window, RIGHT, "photos"));

        pick(*window, RIGHT, "a.zip");
        window.prompts().script(PromptReply::answer(cvn::ui::Answer::Yes));
        window->run_pane_command(RIGHT, PaneCommand::delete_items);
        QVERIFY(cvn::test::file_jobs_done(window));
        QCOMPARE(window->status_label->text(), QStringLiteral("Moved to Trash"));
        // ".wayfold-trash/<stamp>/<former path>", as the provider makes it.
        const QStringList trashed = trash_keys(server, "photos");
        QCOMPARE(trashed.size(), 1);
        QVERIFY2(QRegularExpression("^\\.wayfold-trash/[^/]+/a\\.zip$").match(trashed.at(0)).hasMatch(),
                 qPrintable(trashed.at(0)));
        // Takes the second part of the key: ".wayfold-trash/20300102-030405/a.zip" gives
        // "20300102-030405". The Trash view lists a folder of that name, and this is the row
        // picked below.
        const QString stamp = trashed.at(0).section(u'/', 1, 1);

        window->run_pane_command(LEFT, PaneCommand::view_trash, true);
        QVERIFY(window.settle());
        QCOMPARE(window->pane(RIGHT).state().path, QStringLiteral("photos/.wayfold-trash"));
        // Asked for from the left pane, the Trash opens on the right and the right pane becomes
        // the active one.
        QCOMPARE(window->active_pane(), RIGHT);

        // The keys and the double-click reach no command the menu hides here.
        pick(*window, RIGHT, stamp);
        for (const PaneCommand command : {PaneCommand::rename, PaneCommand::delete_items}) {
            // Cleared before each command, since both give the same text and the first refusal
            // would otherwise pass for the second.
            window->show_status(QString());
            window->run_pane_command(RIGHT, command);
            QCOMPARE(window->status_label->text(), INSIDE_TRASH);
        }
        QVERIFY(cvn::test::open_folder(window, RIGHT, "photos/.wayfold-trash/" + stamp));
        window->show_status(QString());
        window->open_item(RIGHT, window->table(RIGHT)->item(row_of(*window, RIGHT, "a.zip"), 0));
        QCOMPARE(window->status_label->text(), INSIDE_TRASH);
        // Still just the question from the first move to Trash: none of the three refusals asked
        // anything.
        QCOMPARE(window.prompts().records().size(), 1);

        // Restored onto a path that is taken again: refused, still in the Trash.
        server.put("photos", "a.zip", "newer");
        // The pane is inside the stamp's folder by now, so it has to return to the top of the
        // Trash, where the stamp is a row that can be picked.
        window->view_trash(RIGHT);
        QVERIFY(window.settle());
        pick(*window, RIGHT, stamp);
        window.prompts().script(PromptReply::answer(cvn::ui::Answer::Yes));
        window->run_pane_command(RIGHT, PaneCommand::restore_from_trash, true);
        QCOMPARE(window->status_label->text(), QStringLiteral("Restoring from Trash…"));
        QVERIFY(cvn::test::file_jobs_done(window));
        const QList<PromptRecord>& records = window.prompts().records();
        // The three are the first question, the restore question and the error box.
        QCOMPARE(records.size(), 3);
        QCOMPARE(records.at(1).title, QStringLiteral("Restore from Trash"));
        QCOMPARE(records.at(1).text, QStringLiteral("Restore the selected item(s) to their original location?"));
        // Restoring defaults to Yes, while moving to Trash and deleting for good default to No.
        QCOMPARE(records.at(1).default_button, QStringLiteral("Yes"));
        QCOMPARE(records.at(2).title, QStringLiteral("Trash Error"));
        QCOMPARE(records.at(2).text, QStringLiteral("Cannot restore because an item already exists at: a.zip"));
        QCOMPARE(window->status_label->text(), QStringLiteral("Trash operation failed"));
        // The same key as before the attempt, and the newer object keeps its content: a refused
        // restore changes neither side.
        QCOMPARE(trash_keys(server, "photos"), trashed);
        QCOMPARE(server.get("photos", "a.zip"), QByteArray("newer"));

        // Permanently deleted once asked.
        pick(*window, RIGHT, stamp);
        window.prompts().script(PromptReply::answer(cvn::ui::Answer::Yes));
        window->run_pane_command(RIGHT, PaneCommand::permanently_delete, true);
        QVERIFY(cvn::test::file_jobs_done(window));
        // Index 3 is the fourth record, because the list of records runs on through the whole
        // test.
        QCOMPARE(window.prompts().records().at(3).title, QStringLiteral("Permanently Delete"));
        QCOMPARE(window.prompts().records().at(3).text,
                 QStringLiteral("Permanently delete the selected item(s)?\n\nThis action cannot be undone."));
        QCOMPARE(window.prompts().records().at(3).default_button, QStringLiteral("No"));
        QCOMPARE(window->status_label->text(), QStringLiteral("Permanently deleted"));
        QVERIFY(trash_keys(server, "photos").isEmpty());
        QVERIFY2(window.prompts().problems().isEmpty(), qPrintable(cvn::test::prompt_problems(window)));
    }

    // Each pane runs its own rename; a second one in a busy pane is refused,
    // and the shut-down waits for both, the one started first included.
    void both_panes_rename_at_once_and_the_shutdown_waits_for_both()
    {
        const cvn::test::CloudAccountServer server(cvn::test::S3Backend::s3rver, {"photos"});
        server.put("photos", "left.txt", "l");
        server.put("photos", "right.txt", "r");
        const auto left_gate = cvn::test::BlockingGate::create();
        const auto right_gate = cvn::test::BlockingGate::create();
        WindowSetup setup;
        setup.account = server.settings();
        // One provider for the cloud account, with a gate for each of the two source paths. Other
        // paths pass straight through, so holding one rename does not hold the other.
        setup.cloud_provider = std::make_shared<cvn::test::HeldProvider>(
            std::make_shared<cvn::CloudBucketsProvider>(setup.account), [=](const QString& path) {
                if (path == QLatin1String("photos/left.txt"))
                    left_gate->pass();
                else if (path == QLatin1String("photos/right.txt"))
                    right_gate->pass();
            });
        TestWindow window(setup);
        QVERIFY(window.settle());
        window->set_location(LEFT, window->locations().get(cvn::CLOUD_ID));
        QVERIFY(cvn::test::open_folder(window, LEFT, "photos"));
        QVERIFY(cvn::test::open_folder(window, RIGHT, "photos"));

        // Replies are used in the order they were scripted, so they must follow the order of the
        // two renames below.
        window.prompts().script(PromptReply::text("left2.txt"));
        window.prompts().script(PromptReply::text("right2.txt"));
        window->rename_item(LEFT, row_of(*window, LEFT, "left.txt"));
        window->rename_item(RIGHT, row_of(*window, RIGHT, "right.txt"));
        // Both renames are inside the provider at the same moment. Were one to wait for the other,
        // its gate would never be entered and this would time out.
        QVERIFY(QTest::qWaitFor([&] { return left_gate->entered() == 1 && right_gate->entered() == 1; }, 10000));
        QCOMPARE(window->file_commands().rename_workers().size(), 2);
        QVERIFY(window->file_commands().rename_worker(LEFT) != window->file_commands().rename_worker(RIGHT));
        QVERIFY(!window->table(LEFT)->isEnabled() && !window->table(RIGHT)->isEnabled());
        // No reply is scripted for this one: it has to be refused before a name is asked, and the
        // first rename must go on undisturbed.
        window->rename_item(LEFT, row_of(*window, LEFT, "left.txt"));
        QCOMPARE(window->status_label->text(), QStringLiteral("Wait for the current operation in this pane to finish."));

        // The later rename ends first; the earlier one only well into the wait.
        QTimer::singleShot(50, [right_gate] { right_gate->release(); });
        QTimer::singleShot(600, [left_gate] { left_gate->release(); });
        window->shutdown_background_work();
        // Read right after the shut-down returns: both held calls must have come out of their
        // gates by then, including the one released at 600 ms.
        QCOMPARE(left_gate->left(), 1);
        QCOMPARE(right_gate->left(), 1);
        const QStringList keys = server.keys("photos");
        // The renames have to be carried through, not just abandoned, so the new keys are looked
        // for in the bucket itself.
        QVERIFY2(keys.contains("left2.txt") && keys.contains("right2.txt") && !keys.contains("left.txt"),
                 qPrintable(keys.join(", ")));
        QVERIFY2(window.prompts().problems().isEmpty(), qPrintable(cvn::test::prompt_problems(window)));
    }

    // Exit stops a Trash job before its next item: what it had not reached
    // stays where it was.
    void the_shutdown_stops_a_trash_job_before_its_next_item()
    {
        const std::shared_ptr<cvn::test::BlockingGate> gate = cvn::test::BlockingGate::create();
        WindowSetup setup;
        setup.providers = [gate](const cvn::Location& location) -> std::unique_ptr<cvn::StorageProvider> {
            return std::make_unique<cvn::test::HeldProvider>(cvn::ProviderFactory::builtin({})(location),
                                                              [gate](const QString&) { gate->pass(); });
        };
        TwoFolders panes(setup);
        for (const char* name : {"a", "b", "c"})
            panes.left.make_file(name);
        QVERIFY(panes.relist());
        TestWindow& window = panes.window();
        QCOMPARE(cvn::test::select(*window, LEFT, {"a", "b", "c"}), 3);
        window.prompts().script(PromptReply::answer(cvn::ui::Answer::Yes));
        window->delete_items(LEFT);
        // Waits until the first item is being trashed. An earlier shut-down might stop the job
        // before it began and would show nothing about the items in between.
        QVERIFY(QTest::qWaitFor([&] { return gate->entered() == 1; }, 10000));

        // Opens the gate after the shut-down has asked the job to stop. The first item may then
        // finish, and the job has to notice the request before it takes the second.
        QTimer::singleShot(100, [gate] { gate->release(); });
        window->shutdown_background_work();
        // Still 1: the second item never reached the provider. What became of the first is left
        // unchecked.
        QCOMPARE(gate->entered(), 1);
        QVERIFY(panes.left.exists("b") && panes.left.exists("c"));
    }

private:
    // True for the Trash folder itself and for paths below it, such as "photos/.wayfold-trash" and
    // "photos/.wayfold-trash/20300102-030405".
    static bool in_trash(const QString& path) { return path.contains(QStringLiteral(".wayfold-trash")); }
};

// The class has Q_OBJECT inside a .cpp, so the generated .moc has to be included after it, or its
// meta-object code would be missing at link time.
CVN_TEST_MAIN(TestPaneFileCommands)
#include "tst_pane_file_commands.moc"
