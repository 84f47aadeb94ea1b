// The pane's two ZIP commands in the window: where the save dialog opens and
// the names it proposes, a local compress and a double-clicked extract with
// their progress, the cloud pane's file name box on s3rver, a failing job's
// box, the refusal inside a bucket's Trash, and Exit during a stalled job.
#include "cvn/ui/draggable_table_widget.h"
#include "cvn/ui/elided_path_label.h"
#include "cvn/ui/pane_row_roles.h"
#include "cvn/ui/process_status_label.h"
#include "storage/zip/zip_tools.h"
#include "support/fixtures/file_commands_fixture.h"
#include "support/fixtures/pane_fixture.h"
#include "support/fixtures/temp_tree.h"
#include "support/fixtures/test_main.h"
#include "support/fixtures/zip_runs.h"
#include "support/s3/cloud_account_server.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QPointer>
#include <QRegularExpression>

using cvn::PaneId;
using cvn::test::CloudAccountServer;
using cvn::test::file_jobs_done;
using cvn::test::pick;
using cvn::test::PromptRecord;
using cvn::test::PromptReply;
using cvn::test::S3Backend;
using cvn::test::TestWindow;
using cvn::test::TwoFolders;
using cvn::test::WindowSetup;
using cvn::ui::PaneCommand;

namespace {

// Starts compress and extract jobs from a pane and checks them from the first box to the finished
// archive or folder. Local tests work in the left pane on temporary folders, while the cloud tests
// use the right pane, opened on a test server's bucket by a small helper. Replies are scripted
// before the command that asks for them. A started job is then awaited, or cut short by the
// shut-down, before the status line, the boxes and the stored files are compared.
constexpr PaneId LEFT = PaneId::Left;
constexpr PaneId RIGHT = PaneId::Right;
// Divides the text of a failure box: the error stands before it and the path of the working folder
// after it. The leading line break belongs to the marker, so neither part keeps it.
const QString RETAINED = QStringLiteral("\nWorking files retained locally: ");
const cvn::ManualLocation DRIVE_ROOT{QStringLiteral("Root"), QStringLiteral("/")};

QString status(const TestWindow& window)
{
    return window->status_label->text();
}

// Gives null for a name that is not listed, so the table is not asked for row -1.
QTableWidgetItem* first_cell(cvn::Wayfold& window, PaneId pane, const QString& name)
{
    const int row = cvn::test::row_of(window, pane, name);
    return row < 0 ? nullptr : window.table(pane)->item(row, 0);
}

// A window on the built-in cloud of `server`, its right pane in `folder`.
struct CloudPane {
    // The settings are built by a lambda called on the spot, because the window is a member and
    // must be constructed with them before the constructor's body runs.
    explicit CloudPane(const CloudAccountServer& server, const QString& folder)
        : window([&server] {
              WindowSetup setup;
              setup.account = server.settings();
              return setup;
          }())
    {
        // A QVERIFY would merely leave the constructor and let the test go on with a pane that
        // never listed, so the program is ended instead.
        if (!window.settle() || !cvn::test::open_folder(window, RIGHT, folder))
            qFatal("the cloud pane did not list");
    }

    TestWindow window;
};

}  // namespace

class TestPaneZipCommands : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // One selected item gives the archive its name and several give a fixed one. The drive root
    // rows leave the last two columns empty, because their values depend on what the machine lists
    // under "/".
    void the_save_dialog_proposes_a_name_and_a_folder_data()
    {
        QTest::addColumn<bool>("drive_root");
        // The pane's folder; at a drive root the folder made in the home folder ("" for none).
        QTest::addColumn<QString>("folder");
        QTest::addColumn<QStringList>("selected");  // at a drive root: whatever "/" lists first
        QTest::addColumn<QString>("proposed");      // in the fixture's folder

        QTest::newRow("one folder") << false << "docs" << QStringList{"photos"} << "docs/photos.zip";
        QTest::newRow("several items") << false << "docs" << QStringList{"a.txt", "photos"}
                                       << "docs/Compressed items.zip";
        QTest::newRow("a folder's top level") << false << "" << QStringList{"docs"} << "docs.zip";
        QTest::newRow("a drive root, with Documents") << true << "Documents" << QStringList{} << "";
        QTest::newRow("a drive root, without Documents") << true << "" << QStringList{} << "";
    }

    // Checks the proposal alone: the dialog is cancelled each time, so no archive is written.
    void the_save_dialog_proposes_a_name_and_a_folder()
    {
        QFETCH(bool, drive_root);
        QFETCH(QString, folder);
        QFETCH(QStringList, selected);
        QFETCH(QString, proposed);

        WindowSetup setup;
        setup.manual_locations.append(DRIVE_ROOT);
        TwoFolders panes(setup);
        panes.left.make_file("docs/a.txt", "a");
        panes.left.make_file("docs/photos/p.jpg", "p");
        TestWindow& window = panes.window();
        const QString home = QDir::homePath();
        // The two drive root rows differ in whether the home folder has a Documents folder, so it
        // is removed before the row sets its own state and again once the dialog has been
        // answered.
        QDir(home + "/Documents").removeRecursively();
        QString expected;
        if (drive_root) {
            if (!folder.isEmpty())
                QVERIFY(QDir(home).mkpath(folder));
            window->switch_location(LEFT, cvn::test::manual_id(DRIVE_ROOT));
            QVERIFY(window.settle());
            // The first entry of "/" differs between machines, so its name is read from the row
            // and used for both the selection and the expected path.
            const QString name = window->table(LEFT)->item(0, 0)->data(cvn::ui::NAME_ROLE).toString();
            selected = {name};
            // cleanPath drops the slash left by an empty folder. With home "/home/u" and a first
            // entry "bin", the rows expect "/home/u/Documents/bin.zip" and "/home/u/bin.zip".
            expected = QDir::cleanPath(home + '/' + folder) + '/' + name + ".zip";
        } else {
            QVERIFY(cvn::test::open_folder(window, LEFT, folder));
            expected = panes.left.path(proposed);
        }
        // Also catches a name that is not in the list, which would otherwise show up later as a
        // wrong proposal.
        QCOMPARE(cvn::test::select(*window, LEFT, selected), selected.size());
        window.prompts().script(PromptReply::cancel());
        window->run_pane_command(LEFT, PaneCommand::compress_to_zip, true);
        QDir(home + "/Documents").removeRecursively();

        QCOMPARE(window.prompts().records().size(), 1);
        const PromptRecord& dialog = window.prompts().records().at(0);
        QCOMPARE(dialog.kind, PromptRecord::Kind::SaveFile);
        QCOMPARE(dialog.title, QStringLiteral("Save compressed ZIP"));
        QCOMPARE(dialog.filter, QStringLiteral("ZIP files (*.zip)"));
        // The job refuses an existing archive; the dialog must not offer to replace it.
        QVERIFY(!dialog.ask_to_replace);
        QCOMPARE(dialog.initial, expected);
        // Cancelling must leave no worker behind and the pane usable, which can be checked at once
        // because nothing was started.
        QVERIFY(window->file_commands().zip_workers().isEmpty());
        QVERIFY(window->table(LEFT)->isEnabled());
    }

    // Compressed into the folder it comes from, then the archive
    // double-clicked there: it opens into a folder named after it.
    void a_local_archive_made_and_double_clicked_open()
    {
        TwoFolders panes;
        panes.left.make_file("docs/photos/a.jpg", "alpha");
        panes.left.make_file("docs/photos/sub/b.txt", "bravo");
        TestWindow& window = panes.window();
        QVERIFY(cvn::test::open_folder(window, LEFT, "docs"));
        pick(*window, LEFT, "photos");
        // Typed without its suffix: ".zip" is added.
        window.prompts().script(PromptReply::path(panes.left.path("docs/data")));
        window->run_pane_command(LEFT, PaneCommand::compress_to_zip, true);
        // Read before events are handled, so the starting text has not been replaced by a progress
        // report yet.
        QCOMPARE(status(window), QStringLiteral("Preparing ZIP operation…"));
        QVERIFY(!window->table(LEFT)->isEnabled());
        QCOMPARE(window->file_commands().zip_workers().size(), 1);
        QList<std::pair<QString, QString>> shown;
        // Queued after the part's own connection: the line and the panel have taken each report.
        connect(qobject_cast<cvn::ZipWorker*>(window->file_commands().zip_workers().at(0)),
                &cvn::ZipWorker::progress, this,
                [&shown, &window](int, const QString&) {
                    // Status line and panel are taken together, so that the two can be compared
                    // for the same report.
                    shown.append({status(window), window->operation_label->full_text()});
                },
                Qt::QueuedConnection);
        QVERIFY(file_jobs_done(window));

        const QString archive = panes.left.path("docs/data.zip");
        QVERIFY2(window.prompts().problems().isEmpty(), qPrintable(cvn::test::prompt_problems(window)));
        QCOMPARE(status(window), QStringLiteral("ZIP created: ") + archive);
        QCOMPARE(window->operation_label->full_text(), QStringLiteral("ZIP complete"));
        // Members begin with the selected folder's own name and not with "docs", the folder the
        // pane is on.
        QCOMPARE(cvn::test::zip_member_names(archive),
                 (QStringList{"photos/a.jpg", "photos/sub/b.txt"}));
        // Nothing holds this job back, so reports sent before the connection was made may be
        // missing. Just the last one is required by name, and the others are checked for their
        // form.
        QVERIFY(shown.contains({"ZIP operation 100% — Complete", "ZIP: Complete"}));
        const QRegularExpression step(QStringLiteral("^ZIP operation (\\d+)% — (.+)$"));
        for (const auto& [line, panel] : shown) {
            const QRegularExpressionMatch match = step.match(line);
            QVERIFY2(match.hasMatch(), qPrintable(line));
            // The panel has to carry the same words as the line: "ZIP operation 100% — Complete"
            // goes with "ZIP: Complete".
            QCOMPARE(panel, QStringLiteral("ZIP: ") + match.captured(2));
        }

        // The relisted pane shows the archive; a double-click extracts it beside itself.
        window->open_item(LEFT, first_cell(*window, LEFT, "data.zip"));
        QCOMPARE(status(window), QStringLiteral("Preparing ZIP operation…"));
        QVERIFY(file_jobs_done(window));
        QVERIFY2(window.prompts().problems().isEmpty(), qPrintable(cvn::test::prompt_problems(window)));
        QCOMPARE(status(window), QStringLiteral("ZIP extracted to: ") + panes.left.path("docs/data"));
        // The inner folders have to come back as well, so the file is looked for at its full depth
        // and its content compared.
        QFile extracted(panes.left.path("docs/data/photos/sub/b.txt"));
        QVERIFY(extracted.open(QIODevice::ReadOnly));
        QCOMPARE(extracted.readAll(), QByteArray("bravo"));
        // The new folder must be visible without a relisting by the test, so the pane has to
        // refresh itself after the job.
        QVERIFY(cvn::test::row_of(*window, LEFT, "data") >= 0);
    }

    void a_failed_job_is_shown_with_its_working_folder()
    {
        TwoFolders panes;
        // Plain text under a ".zip" name: the command accepts it by its name and the job fails
        // when it reads it.
        panes.left.make_file("docs/bad.zip", "not an archive");
        TestWindow& window = panes.window();
        QVERIFY(cvn::test::open_folder(window, LEFT, "docs"));
        pick(*window, LEFT, "bad.zip");
        window->run_pane_command(LEFT, PaneCommand::extract_here, true);
        QVERIFY(file_jobs_done(window));

        const QList<PromptRecord>& records = window.prompts().records();
        QCOMPARE(records.size(), 1);
        QCOMPARE(records.at(0).kind, PromptRecord::Kind::Warning);
        QCOMPARE(records.at(0).title, QStringLiteral("ZIP Error"));
        const qsizetype line = records.at(0).text.indexOf(RETAINED);
        // Fails both when the marker is missing, which gives -1, and when it stands at 0 with no
        // error text in front of it.
        QVERIFY2(line > 0, qPrintable(records.at(0).text));
        // The folder named in the box must still exist, or the user would be sent to a place that
        // is gone.
        QVERIFY(QFileInfo(records.at(0).text.mid(line + RETAINED.size())).isDir());
        QCOMPARE(status(window), QStringLiteral("ZIP operation failed"));
        QCOMPARE(window->operation_label->full_text(), QStringLiteral("ZIP operation failed"));
        QCOMPARE(window->operation_eta_label->text(), QStringLiteral("Stopped"));
        QCOMPARE(records.at(0).text.left(line), QStringLiteral("The file is not a ZIP file."));
        QVERIFY(panes.left.exists("docs/bad.zip"));
        // The archive stays and no folder named after it is left, so a failed extract does not
        // look like a finished one.
        QVERIFY(!panes.left.exists("docs/bad"));
        QVERIFY(window->table(LEFT)->isEnabled());
    }

    void the_cloud_pane_asks_a_file_name_data()
    {
        QTest::addColumn<bool>("cancel");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("created");  // empty: refused with "Enter a valid ZIP filename."

        QTest::newRow("a name without its suffix") << false << "backup" << "backup.zip";
        // The blanks are cut and the suffix is recognised whatever its case, so the result is
        // "Backup.ZIP" and not "Backup.ZIP.zip".
        QTest::newRow("a suffix in capitals kept") << false << " Backup.ZIP " << "Backup.ZIP";
        QTest::newRow("only blanks") << false << "   " << "";
        // A separator of either kind is refused, so a typed name cannot place the archive in
        // another folder of the bucket.
        QTest::newRow("a separator") << false << "a/b" << "";
        QTest::newRow("a backslash") << false << "a\\b" << "";
        QTest::newRow("cancelled") << true << "" << "";
    }

    // On a bucket the command asks for a bare name in a text box in place of the save dialog, and
    // the archive goes into the folder the pane shows.
    void the_cloud_pane_asks_a_file_name()
    {
        QFETCH(bool, cancel);
        QFETCH(QString, typed);
        QFETCH(QString, created);

        const CloudAccountServer server(S3Backend::s3rver, {"photos"});
        server.put("photos", "pics/a.jpg", "alpha");
        server.put("photos", "pics/b.txt", "bravo");
        CloudPane cloud(server, "photos");
        TestWindow& window = cloud.window;
        pick(*window, RIGHT, "pics");
        window.prompts().script(cancel ? PromptReply::cancel() : PromptReply::text(typed));
        window->run_pane_command(RIGHT, PaneCommand::compress_to_zip, true);
        QVERIFY(file_jobs_done(window));

        const QList<PromptRecord>& records = window.prompts().records();
        QCOMPARE(records.at(0).kind, PromptRecord::Kind::Text);
        QCOMPARE(records.at(0).title, QStringLiteral("Compress to ZIP"));
        QCOMPARE(records.at(0).text, QStringLiteral("ZIP filename:"));
        // The proposal follows the selected folder's name, with the suffix already added.
        QCOMPARE(records.at(0).initial, QStringLiteral("pics.zip"));
        if (!created.isEmpty()) {
            QCOMPARE(records.size(), 1);
            QCOMPARE(status(window), QStringLiteral("ZIP created: photos/") + created);
            // The archive is fetched from the server into a temporary file, so its members are
            // read from what was really uploaded.
            cvn::test::TempTree local;
            const QString archive = local.make_file("got.zip", server.get("photos", created));
            QCOMPARE(cvn::test::zip_member_names(archive), (QStringList{"pics/a.jpg", "pics/b.txt"}));
        } else if (!cancel) {
            QCOMPARE(records.size(), 2);
            QCOMPARE(records.at(1).kind, PromptRecord::Kind::Warning);
            QCOMPARE(records.at(1).title, QStringLiteral("ZIP Error"));
            QCOMPARE(records.at(1).text, QStringLiteral("Enter a valid ZIP filename."));
        }
        // Covers the refused names and the cancelled box alike: the bucket keeps exactly its two
        // objects and no job was started.
        if (created.isEmpty()) {
            QCOMPARE(server.keys("photos"), (QStringList{"pics/a.jpg", "pics/b.txt"}));
            QVERIFY(window->file_commands().zip_workers().isEmpty());
        }
        QVERIFY2(window.prompts().problems().isEmpty(), qPrintable(cvn::test::prompt_problems(window)));
    }

    void nothing_is_compressed_without_a_selection_or_inside_a_trash()
    {
        const CloudAccountServer server(S3Backend::s3rver, {"photos"});
        // A single key is enough for both levels: the Trash folder the pane opens and the stamp
        // folder picked in it.
        server.put("photos", ".wayfold-trash/20261216-101500/a.txt", "a");
        CloudPane cloud(server, "photos/.wayfold-trash");
        TestWindow& window = cloud.window;
        // Nothing may be selected for the first refusal; with a row selected the command would
        // give the second message instead.
        window->table(RIGHT)->clearSelection();
        window->run_pane_command(RIGHT, PaneCommand::compress_to_zip, true);
        QCOMPARE(status(window), QStringLiteral("Select one or more files or folders to compress"));
        pick(*window, RIGHT, "20261216-101500");
        window->run_pane_command(RIGHT, PaneCommand::compress_to_zip, true);
        QCOMPARE(status(window), QStringLiteral("Open the containing folder before creating a ZIP"));
        // Both refusals come before the file name box, so no reply is scripted and none may be
        // asked for.
        QVERIFY(window.prompts().records().isEmpty());
        QVERIFY(window->file_commands().zip_workers().isEmpty());
    }

    // A ZIP job offers no Cancel, but Exit stops it inside a stalled download
    // and keeps its working folder; nothing is published.
    void exit_stops_a_stalled_zip_job()
    {
        // Uses the test suite's own server, because the stall and the list of requests are reached
        // through it.
        const CloudAccountServer server(S3Backend::own, {"photos"});
        server.put("photos", "slow.bin", QByteArray(200000, 'x'));
        // The stall lasts 60 seconds against the 10 allowed for the shut-down below, so an Exit
        // that waited for the download to end would fail the test.
        server.own()->stall_body({.method = "GET", .key = "slow.bin"}, 10, std::chrono::seconds(60));
        CloudPane cloud(server, "photos");
        TestWindow& window = cloud.window;
        pick(*window, RIGHT, "slow.bin");
        window.prompts().script(PromptReply::text("slow"));
        window->run_pane_command(RIGHT, PaneCommand::compress_to_zip, true);
        QCOMPARE(window->file_commands().zip_workers().size(), 1);
        // A QPointer turns null if the worker is deleted, so the checks after the shut-down can
        // tell a missing worker from a finished one.
        const QPointer<cvn::ZipWorker> worker = qobject_cast<cvn::ZipWorker*>(window->file_commands().zip_workers().at(0));
        QVERIFY(worker);
        // True once the server has received the GET for the object. Exit then meets the job in its
        // download and not while it is still preparing.
        const auto stalled = [&server] {
            for (const auto& request : server.own()->requests())
                if (request.method == "GET" && request.path.find("slow.bin") != std::string::npos)
                    return true;
            return false;
        };
        QVERIFY(QTest::qWaitFor(stalled, 20000));

        QElapsedTimer timer;
        timer.start();
        window->shutdown_background_work();
        QVERIFY2(timer.elapsed() < 10000, qPrintable(QString::number(timer.elapsed())));
        // Finished and cancelled are both needed: the thread must have ended, and by the request
        // to stop rather than by completing its work.
        QVERIFY(worker && worker->isFinished() && worker->is_cancelled());
        QVERIFY(QFileInfo(worker->staging_folder()).isDir());
        // "slow" was typed, so a published archive would be "slow.zip".
        QVERIFY(!server.keys("photos").contains("slow.zip"));
        // The job leaves this folder in place after Exit, so the test removes it to leave nothing
        // behind.
        QVERIFY(QDir(worker->staging_folder()).removeRecursively());
    }
};

CVN_TEST_MAIN(TestPaneZipCommands)
#include "tst_pane_zip_commands.moc"
