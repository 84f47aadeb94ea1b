// Opening rows in the window: local files in place, cloud files through their
// preview copy with the progress panel, one cloud open at a time, failures in
// a box, cancels and closes that leave no part file, and where a ZIP goes. A
// writable connection's file: the save-back offer, and an editable copy
// whose session starts as it opens.
#include "cvn/location_ids.h"
#include "cvn/ui/draggable_table_widget.h"
#include "cvn/ui/elided_path_label.h"
#include "cvn/ui/pane_row_roles.h"
#include "cvn/ui/process_status_label.h"
#include "support/fixtures/editable_window.h"
#include "support/fixtures/file_commands_fixture.h"
#include "support/fixtures/pane_fixture.h"
#include "support/fixtures/preview_copies.h"
#include "support/fixtures/temp_tree.h"
#include "support/fixtures/test_main.h"
#include "support/fixtures/test_window.h"
#include "support/s3/cloud_account_server.h"
#include "support/s3/s3_test_server.h"
#include "window/open/cloud_copy_names.h"

#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QRegularExpression>
#include <QProgressBar>
#include <QPushButton>

#include <chrono>
#include <map>

using namespace std::chrono_literals;
using cvn::PaneId;
using cvn::test::CloudAccountServer;
using cvn::test::EditableWindow;
using cvn::test::PromptRecord;
using cvn::test::S3Backend;
using cvn::test::TestWindow;
using cvn::test::WindowSetup;
using cvn::test::copy_folder_entries;
using cvn::test::file_bytes;
using cvn::test::patterned_bytes;
using cvn::test::preview_copy_path;
using cvn::test::requests_of;

namespace {

constexpr PaneId LEFT = PaneId::Left;
constexpr PaneId RIGHT = PaneId::Right;
constexpr qint64 MiB = 1024 * 1024;

// Compares the name kept in the first column's NAME_ROLE data, exactly and with case. A missing
// row ends the whole run, so callers use the result without a null check. The table owns the item,
// and a new listing may delete it, so look the row up again after each change.
QTableWidgetItem* row_named(cvn::Wayfold& window, PaneId pane, const QString& name)
{
    cvn::ui::DraggableTableWidget* table = window.table(pane);
    for (int row = 0; row < table->rowCount(); ++row) {
        if (table->item(row, 0)->data(cvn::ui::NAME_ROLE).toString() == name)
            return table->item(row, 0);
    }
    qFatal("no row named %s", qPrintable(name));
}

// The window on the account of `server`, its right pane in `folder`.
WindowSetup cloud_setup(const CloudAccountServer& server)
{
    // Only the account is set here; each test enters its folder with open_folder().
    WindowSetup setup;
    setup.account = server.settings();
    return setup;
}

QString status(const TestWindow& window)
{
    return window->status_label->text();
}

QString panel_text(const TestWindow& window)
{
    // Takes the whole text and not the shortened one that a narrow label may show.
    return window->operation_label->full_text();
}

bool cancel_shown(const TestWindow& window)
{
    // isHidden() asks about the button itself, while isVisible() would also be false whenever a
    // window around it is not shown.
    return !window->btn_cancel_process->isHidden() && window->btn_cancel_process->isEnabled();
}

// This question and the notice below are compared whole, so the wording, the punctuation and the
// typographic quotes all count.
const QString EDIT_QUESTION = QStringLiteral(
    "Enable automatic save-back for this file? Saving in its editor (Ctrl + S or Save) will update the same cloud "
    "file while Corvane stays open. A previous-content copy is kept in .wayfold-history. Conflicting changes stop "
    "saving. Wait for “Saved to cloud” before closing Corvane. Choose No to open a local copy only.");
const QString LOCAL_COPY_NOTICE = QStringLiteral(
    "B2 automatic save-back is not available because conditional replacement is not established for this "
    "connector. Saving in the editor changes the local copy only. Keep your edited copy to upload separately.");

bool download_ended(const TestWindow& window)
{
    // Runs the event loop until the opener has no workers left, for at most 30 seconds. It is also
    // true if no worker was ever started, so it says that a download is over, not that it
    // succeeded; the checks after it tell which.
    return QTest::qWaitFor([&] { return window->opener().workers().isEmpty(); }, 30000);
}

}  // namespace

// The tests open a row, wait with download_ended() if a worker is involved, and then compare what
// the window left behind: the URLs handed over for opening, the recorded boxes, the status line,
// the progress panel and the files in the copy's folder. Most of these are checked together
// because an open that ends well in one place may still leave a stale text, a worker or a part
// file in another.
class TestWayfoldOpen : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Every test starts without copies, preview or editable.
    void init()
    {
        // A copy's path follows from its location and key, so a copy left by an earlier test would
        // lie just where the next one looks. Both removals also succeed when there is nothing to
        // remove.
        QVERIFY(cvn::test::remove_preview_copies());
        QVERIFY(QDir(cvn::edit_copies_root()).removeRecursively());
    }

    void a_cloud_file_opens_through_its_preview_copy()
    {
        const CloudAccountServer server(S3Backend::s3rver, {"alpha"});
        // Three MiB of patterned bytes, so that a lost or misplaced piece shows up when the whole
        // copy is compared.
        const QByteArray bytes = patterned_bytes(3 * MiB, 'r');
        server.put("alpha", "docs/report.pdf", bytes);
        server.put("alpha", "docs/empty.txt");
        TestWindow window(cloud_setup(server));
        QVERIFY(cvn::test::open_folder(window, RIGHT, "alpha/docs"));

        window->open_item(RIGHT, row_named(*window, RIGHT, "report.pdf"));
        // The event loop has not run since open_item(), so the texts, the Cancel button and the
        // active worker must all be in place when that call returns.
        QCOMPARE(status(window), QStringLiteral("Downloading report.pdf for preview…"));
        QCOMPARE(panel_text(window), QStringLiteral("Downloading report.pdf"));
        QVERIFY(cancel_shown(window));
        QVERIFY(window->opener().active());
        QVERIFY(download_ended(window));

        const QString copy = preview_copy_path("alpha/docs/report.pdf");
        QCOMPARE(window.opened_urls(), QList<QUrl>{QUrl::fromLocalFile(copy)});
        QCOMPARE(file_bytes(copy), bytes);
        // The finished file is alone in its folder: no part file stays beside it.
        QCOMPARE(copy_folder_entries(copy), QStringList{"report.pdf"});
        QCOMPARE(status(window), QStringLiteral("Opened report.pdf"));
        QCOMPARE(panel_text(window), QStringLiteral("Download complete"));
        QVERIFY(window->btn_cancel_process->isHidden());
        QVERIFY(!window->opener().active());
        QVERIFY(window.prompts().records().isEmpty());

        // Opened again from the menu, the newer object replaces the copy.
        server.put("alpha", "docs/report.pdf", "second");
        // The menu command acts on the table's current row, so that row has to be set first.
        window->table(RIGHT)->setCurrentItem(row_named(*window, RIGHT, "report.pdf"));
        window->run_pane_command(RIGHT, cvn::ui::PaneCommand::open_preview);
        QVERIFY(download_ended(window));
        // A second hand-over of the same path. The copy's place depends on the key and not on the
        // content, so the new bytes replace the old ones there.
        QCOMPARE(window.opened_urls().size(), 2);
        QCOMPARE(window.opened_urls().last(), QUrl::fromLocalFile(copy));
        QCOMPARE(file_bytes(copy), QByteArray("second"));

        // An empty object has no bytes to report progress with, yet it must still end as a file
        // that is opened.
        window->open_item(RIGHT, row_named(*window, RIGHT, "empty.txt"));
        QVERIFY(download_ended(window));
        QCOMPARE(window.opened_urls().last(), QUrl::fromLocalFile(preview_copy_path("alpha/docs/empty.txt")));
        QCOMPARE(QFileInfo(preview_copy_path("alpha/docs/empty.txt")).size(), 0);
    }

    // A stalled 64 MiB download: the panel moves, a second open is refused
    // without a request, and Cancel stops it with the older copy kept.
    void one_cloud_open_at_a_time_and_cancel_keeps_the_older_copy()
    {
        const CloudAccountServer server(S3Backend::own, {"alpha"});
        server.put("alpha", "docs/big.bin", patterned_bytes(64 * MiB, 'b'));
        server.put("alpha", "docs/other.txt", "other");
        TestWindow window(cloud_setup(server));
        QVERIFY(cvn::test::open_folder(window, RIGHT, "alpha/docs"));
        // An older copy is put at the very path this download would replace. It is closed before
        // the open so that its five bytes are on disk.
        const QString copy = preview_copy_path("alpha/docs/big.bin");
        QDir().mkpath(QFileInfo(copy).path());
        QFile older(copy);
        QVERIFY(older.open(QIODevice::WriteOnly) && older.write("older") == 5);
        older.close();
        // The GET bodies stall 4 MiB in, for 30 seconds, which keeps the download of 64 MiB
        // running while the second open and the cancel are tried.
        server.own()->stall_body({.count = 100, .method = "GET"}, 4 * MiB, 30s);

        window->open_item(RIGHT, row_named(*window, RIGHT, "big.bin"));
        // A maximum above zero means that the bar has a known total and is no busy indicator; a
        // value above zero means that bytes have arrived.
        QTRY_VERIFY_WITH_TIMEOUT(window->operation_progress->maximum() > 0 && window->operation_progress->value() > 0,
                                 20000);
        QVERIFY(cancel_shown(window));
        // The count before the second open. It is compared after a short wait, so that a request
        // sent in spite of the refusal has time to reach the server.
        const int heads = requests_of(*server.own(), "HEAD");

        window->open_item(RIGHT, row_named(*window, RIGHT, "other.txt"));
        QCOMPARE(status(window), QStringLiteral("A cloud file is already downloading. Cancel it or wait for it to finish."));
        QTest::qWait(100);
        QCOMPARE(requests_of(*server.own(), "HEAD"), heads);

        window->btn_cancel_process->click();
        QVERIFY(download_ended(window));
        QCOMPARE(status(window), QStringLiteral("Cloud download cancelled. No file was opened."));
        QCOMPARE(panel_text(window), QStringLiteral("Download stopped"));
        // A cancel is the user's own choice: nothing is opened and no box appears.
        QVERIFY(window.opened_urls().isEmpty());
        QVERIFY(window.prompts().records().isEmpty());
        // The older bytes are untouched and the folder holds just that one file, so the partial
        // download never took its name and was removed.
        QCOMPARE(file_bytes(copy), QByteArray("older"));
        QCOMPARE(copy_folder_entries(copy), QStringList{"big.bin"});
    }

    void a_failed_download_says_why_in_a_box()
    {
        const CloudAccountServer server(S3Backend::own, {"alpha"});
        // Only opening tags, because the slash of a closing tag would split the key into folders.
        server.put("alpha", "docs/<b>x<i>.txt", "x");
        TestWindow window(cloud_setup(server));
        QVERIFY(cvn::test::open_folder(window, RIGHT, "alpha/docs"));
        // Set after the folder was listed, so the listing works and only the open meets the 403.
        // The count of 100 leaves room for repeated requests, so a retry could not succeed and
        // hide the failure.
        server.own()->fail({.count = 100}, 403, "AccessDenied", "Access Denied");
        const int listing_heads = requests_of(*server.own(), "HEAD");

        window->open_item(RIGHT, row_named(*window, RIGHT, "<b>x<i>.txt"));
        // Names are text, never markup.
        QCOMPARE(status(window), QStringLiteral("Downloading <b>x<i>.txt for preview…"));
        // The format is checked as well as the text: a label left to detect markup by itself would
        // return the same text but draw it in bold.
        QCOMPARE(window->status_label->textFormat(), Qt::PlainText);
        QVERIFY(download_ended(window));
        QCOMPARE(window.prompts().records().size(), 1);
        const PromptRecord& box = window.prompts().records().first();
        QCOMPARE(box.kind, PromptRecord::Kind::Warning);
        QCOMPARE(box.title, QStringLiteral("Open File Error"));
        QVERIFY2(box.text.contains(QStringLiteral("403 (AccessDenied)")), qPrintable(box.text));
        QCOMPARE(status(window), QStringLiteral("Unable to open file"));
        QCOMPARE(panel_text(window), QStringLiteral("Download stopped"));
        // Exactly one HEAD more than before the open: the refusal is taken as final and not tried
        // again.
        QCOMPARE(requests_of(*server.own(), "HEAD"), listing_heads + 1);
        QVERIFY(window.opened_urls().isEmpty());
    }

    void a_copy_no_application_opens_is_not_called_opened()
    {
        const CloudAccountServer server(S3Backend::s3rver, {"alpha"});
        server.put("alpha", "report.pdf", "pdf");
        cvn::test::TempTree local;
        local.make_file("notes.txt", "n");
        WindowSetup setup = cvn::test::fixture_setup(local.path());
        setup.account = server.settings();
        // Stands for a desktop where nothing takes the file. The download itself succeeds, so only
        // this result keeps the status from saying "Opened".
        setup.open_url = [](const QUrl&) { return false; };
        TestWindow window(setup);
        QVERIFY(cvn::test::open_folder(window, RIGHT, "alpha"));
        window->open_item(RIGHT, row_named(*window, RIGHT, "report.pdf"));
        QVERIFY(download_ended(window));
        QCOMPARE(status(window), QStringLiteral("No application could open report.pdf."));

        window->switch_location(LEFT, cvn::test::fixture_id(local.path()));
        QVERIFY(window.settle());
        // The same refusal without a download: a local open ends within the call, so the status is
        // checked with no wait.
        window->open_item(LEFT, row_named(*window, LEFT, "notes.txt"));
        QCOMPARE(status(window), QStringLiteral("No application could open notes.txt."));
    }

    void a_local_file_opens_in_place_data()
    {
        QTest::addColumn<QString>("name");
        // "#", "%" and "?" have a meaning in URLs, a leading "-" looks like an option, and the
        // others try letters beyond ASCII and a space at the end.
        for (const char* name : {"a#b.txt", "50%.pdf", "-x.txt", "ü ß.txt", "report.pdf ", "?.txt"})
            QTest::newRow(name) << QString::fromUtf8(name);
    }

    void a_local_file_opens_in_place()
    {
        QFETCH(QString, name);
        cvn::test::TempTree local;
        const QString file = local.make_file(name, "local");
        // The neighbour for the name that ends in a space: trimming "report.pdf " would open this
        // file, and its content would give that away.
        local.make_file("report.pdf", "the other one");
        TestWindow window(cvn::test::fixture_setup(local.path()));
        window->switch_location(LEFT, cvn::test::fixture_id(local.path()));
        QVERIFY(window.settle());
        const QString before = status(window);

        window->open_item(LEFT, row_named(*window, LEFT, name));
        QCOMPARE(window.opened_urls().size(), 1);
        const QUrl url = window.opened_urls().first();
        QVERIFY(url.isLocalFile());
        // The path must survive the way into a URL and back. Were "a#b.txt" read as URL text,
        // "#b.txt" would become the fragment and the path would end in "a".
        QCOMPARE(url.toLocalFile(), QFileInfo(file).absoluteFilePath());
        QCOMPARE(file_bytes(url.toLocalFile()), QByteArray("local"));
        QVERIFY(window->opener().workers().isEmpty());
        QVERIFY(window.prompts().records().isEmpty());
        // A local open that succeeds leaves the status line as it was.
        QCOMPARE(status(window), before);
    }

    void a_file_of_the_offline_backup_opens_in_place()
    {
        cvn::test::TempTree backup;
        const QString file = backup.make_file("alpha/cached.txt", "copy");
        WindowSetup setup;
        setup.account = cvn::test::unreachable_account();
        setup.offline_backup_root = backup.path();
        TestWindow window(setup);
        // A reference to the catalogue's optional, so the wait below sees a backup location that
        // is set only later.
        const std::optional<cvn::Location>& backup_location = window->location_catalogue().offline_backup_location();
        // No one switches the pane here: with the account out of reach, the window itself has to
        // move it to the backup, which may take a while.
        QTRY_VERIFY_WITH_TIMEOUT(backup_location && window->pane(RIGHT).state().location == *backup_location, 20000);
        QVERIFY(window.settle());
        QVERIFY(cvn::test::open_folder(window, RIGHT, "alpha"));
        window->open_item(RIGHT, row_named(*window, RIGHT, "cached.txt"));
        // The URL is the file inside the backup, not a preview copy of it, and no worker was
        // needed.
        QCOMPARE(window.opened_urls(), QList<QUrl>{QUrl::fromLocalFile(file)});
        QVERIFY(window->opener().workers().isEmpty());
    }

    void archives_go_to_extraction_and_search_rows_open_by_their_path()
    {
        const CloudAccountServer server(S3Backend::s3rver, {"alpha"});
        // The ending is in capitals, so it has to be recognised whatever its case.
        server.put("alpha", "Archive.ZIP", "zip");
        cvn::test::TempTree local;
        local.make_file("Archive.ZIP", "zip");
        const QString found = local.make_file("sub/found.txt", "found");
        WindowSetup setup = cvn::test::fixture_setup(local.path());
        setup.account = server.settings();
        TestWindow window(setup);
        window->switch_location(LEFT, cvn::test::fixture_id(local.path()));
        QVERIFY(cvn::test::open_folder(window, RIGHT, "alpha"));

        // Each starts an extraction, which fails: these are no archives.
        for (const PaneId pane : {LEFT, RIGHT}) {
            window->open_item(pane, row_named(*window, pane, "Archive.ZIP"));
            // Set before open_item() returns. The wait below then lets this extraction fail before
            // the other pane starts one, so the last box belongs to this pane.
            QCOMPARE(status(window), QStringLiteral("Preparing ZIP operation…"));
            QVERIFY(cvn::test::file_jobs_done(window));
            QCOMPARE(window.prompts().records().constLast().title, QStringLiteral("ZIP Error"));
        }
        QCOMPARE(window.prompts().records().size(), 2);
        QVERIFY(window->opener().workers().isEmpty());
        QVERIFY(window.opened_urls().isEmpty());

        // The pane stands in the root while the row's file lies in "sub". Joining the pane's
        // folder and the name would give a "found.txt" that does not exist, so the open must use
        // the row's path.
        cvn::test::show_search_results(*window, LEFT, {{"found.txt", "/sub/found.txt"}});
        window->open_item(LEFT, row_named(*window, LEFT, "found.txt"));
        QCOMPARE(window.opened_urls(), QList<QUrl>{QUrl::fromLocalFile(found)});
    }

    // A key "docs/../x" lists a folder ".." in "docs": opening it must not
    // climb to the parent.
    void a_dot_row_is_not_entered()
    {
        const CloudAccountServer server(S3Backend::own, {"alpha"});
        // With "/" as the separator, the part of this key after "docs/" starts with the folder
        // "..", which is how such a row gets into the listing.
        server.put("alpha", "docs/../x.txt", "x");
        server.put("alpha", "docs/a.txt", "a");
        TestWindow window(cloud_setup(server));
        QVERIFY(cvn::test::open_folder(window, RIGHT, "alpha/docs"));

        window->open_item(RIGHT, row_named(*window, RIGHT, ".."));
        QCOMPARE(status(window), QStringLiteral("Cannot open “..”: an item with an empty, “.” or “..” part in its "
                                                "name is no folder of its own."));
        // A path cleaned of its dots would turn "alpha/docs/.." into "alpha"; the pane must still
        // be where it was.
        QCOMPARE(window->pane(RIGHT).state().path, QStringLiteral("alpha/docs"));
        QVERIFY(window->opener().workers().isEmpty());
    }

    void a_writable_connection_offers_save_back_data()
    {
        // An empty answer means that no question is expected. The outcome "notice" is an
        // information box followed by a preview copy, "preview" the copy without a box, "edit" a
        // copy with a session, and "nothing" an open that was called off.
        QTest::addColumn<QString>("kind");
        QTest::addColumn<bool>("read_only");
        QTest::addColumn<QString>("answer");
        QTest::addColumn<QString>("outcome");
        QTest::newRow("Amazon S3, Yes") << "s3" << false << "Yes" << "edit";
        QTest::newRow("Cloudflare R2, Yes") << "r2" << false << "Yes" << "edit";
        QTest::newRow("Amazon S3, No") << "s3" << false << "No" << "preview";
        QTest::newRow("Cloudflare R2, Cancel") << "r2" << false << "Cancel" << "nothing";
        QTest::newRow("Backblaze B2, writable") << "b2" << false << "" << "notice";
        QTest::newRow("Amazon S3, read only") << "s3" << true << "" << "preview";
    }

    void a_writable_connection_offers_save_back()
    {
        QFETCH(QString, kind);
        QFETCH(bool, read_only);
        QFETCH(QString, answer);
        QFETCH(QString, outcome);
        EditableWindow editable(kind, read_only);
        QVERIFY(editable.show());
        // Counted after the window has listed the connection, so that later differences come from
        // the open alone.
        const int requests = editable.server().request_count();
        TestWindow& window = editable.window();

        const std::map<QString, cvn::ui::Answer> answers{
            {"Yes", cvn::ui::Answer::Yes}, {"No", cvn::ui::Answer::No}, {"Cancel", cvn::ui::Answer::Cancel}};
        // Without an answer none is passed on, and the box checks below then expect either the
        // notice or no box at all.
        QVERIFY(editable.open("notes.txt", answer.isEmpty() ? std::nullopt : std::optional(answers.at(answer))));
        QVERIFY2(window.prompts().problems().isEmpty(), qPrintable(window.prompts().problems().join("; ")));
        const QList<PromptRecord>& boxes = window.prompts().records();
        if (!answer.isEmpty()) {
            QCOMPARE(boxes.size(), 1);
            QCOMPARE(boxes[0].kind, PromptRecord::Kind::Question);
            QCOMPARE(boxes[0].title, QStringLiteral("Open cloud file for editing"));
            QCOMPARE(boxes[0].text, EDIT_QUESTION);
            QCOMPARE(boxes[0].buttons, QStringList({"Yes", "No", "Cancel"}));
            // No is the default, so a hasty Enter does not switch on saving to the cloud.
            QCOMPARE(boxes[0].default_button, QStringLiteral("No"));
        } else if (outcome == u"notice") {
            QCOMPARE(boxes.size(), 1);
            QCOMPARE(boxes[0].kind, PromptRecord::Kind::Information);
            QCOMPARE(boxes[0].title, QStringLiteral("Open local copy"));
            QCOMPARE(boxes[0].text, LOCAL_COPY_NOTICE);
        } else {
            QVERIFY(boxes.isEmpty());
        }

        if (outcome == u"nothing") {
            // The question comes before any request, so after Cancel the server has seen nothing
            // new.
            QCOMPARE(editable.server().request_count(), requests);
            QVERIFY(window.opened_urls().isEmpty());
            QVERIFY(!window->opener().active());
            return;
        }
        const QString location_id = cvn::connection_location_id(editable.connection_id());
        // No, a read-only connection and B2 all end the same way, in a preview copy kept under the
        // connection's location id.
        if (outcome != u"edit") {
            const QString copy = preview_copy_path("notes.txt", "notes.txt", location_id);
            QCOMPARE(window.opened_urls(), QList<QUrl>{QUrl::fromLocalFile(copy)});
            QCOMPARE(status(window), QStringLiteral("Opened notes.txt"));
            // A preview is nobody's session: its change is no unsent edit.
            QVERIFY(cvn::test::editor_save(copy, "changed"));
            window->cloud_edits().poll();
            QVERIFY(window->cloud_edits().unsent_copies().isEmpty());
            return;
        }

        const QString copy = editable.edited_copy();
        // The copy lies at root, folder key, 32 hex digits and then the file's name. The root is
        // escaped because a path may hold characters such as "." that mean something else in a
        // pattern.
        const QRegularExpression pattern(QStringLiteral("^%1/%2/[0-9a-f]{32}/notes\\.txt$")
                                             .arg(QRegularExpression::escape(cvn::edit_copies_root()),
                                                  cvn::copy_folder_key(location_id, "notes.txt")));
        QVERIFY2(pattern.match(copy).hasMatch(), qPrintable(copy));
        QCOMPARE(file_bytes(copy), EditableWindow::NOTES);
        QCOMPARE(window.opened_urls(), QList<QUrl>{QUrl::fromLocalFile(copy)});
        QCOMPARE(status(window), QStringLiteral("Opened notes.txt — editor Save will upload back to cloud"));
        QCOMPARE(panel_text(window), QStringLiteral("Download complete"));

        // The session holds the copy's own hash: a save of the same bytes
        // sends nothing, however many polls see it.
        const int after_open = editable.server().request_count();
        QVERIFY(cvn::test::editor_save(copy, EditableWindow::NOTES));
        for (int poll = 0; poll < 3; ++poll)
            window->cloud_edits().poll();
        // If no save was started there is no worker and this passes at once, so the pause after it
        // gives a stray request time to be counted.
        QVERIFY(QTest::qWaitFor([&] { return !window->cloud_edits().save_worker(); }, 10000));
        QTest::qWait(100);
        QCOMPARE(editable.server().request_count(), after_open);
        // A real change is the session's to send.
        QVERIFY(cvn::test::editor_save(copy, "changed"));
        window->cloud_edits().poll();
        // One poll is enough to notice the change, and the copy counts as unsent from then on.
        QCOMPARE(window->cloud_edits().unsent_copies(), QStringList{copy});

        // Opened again, the file gets a folder of its own.
        QVERIFY(editable.open("notes.txt", cvn::ui::Answer::Yes));
        const QString second = editable.edited_copy();
        QVERIFY2(pattern.match(second).hasMatch(), qPrintable(second));
        // The first copy still holds an edit that was not sent. A shared folder would let the
        // second download overwrite it; here each copy keeps its own bytes, "changed" and the
        // object's old content.
        QVERIFY(QFileInfo(second).path() != QFileInfo(copy).path());
        QCOMPARE(file_bytes(copy), QByteArray("changed"));
        QCOMPARE(file_bytes(second), EditableWindow::NOTES);
    }

    void an_object_replaced_during_an_editable_download_opens_nothing()
    {
        EditableWindow editable;
        QVERIFY(editable.show());
        TestWindow& window = editable.window();
        cvn::test::S3TestServer& server = editable.server();
        // The object is swapped just before the second HEAD is answered. The first HEAD still
        // described the old object, so the two answers differ and the finished download must be
        // thrown away.
        server.before({.nth = 2, .method = "HEAD"}, [&server] { server.put_object("photos", "notes.txt", "theirs"); });

        QVERIFY(editable.open("notes.txt", cvn::ui::Answer::Yes));
        // The last box, because the question about save-back was recorded before it.
        const PromptRecord& box = window.prompts().records().last();
        QCOMPARE(box.kind, PromptRecord::Kind::Warning);
        QCOMPARE(box.title, QStringLiteral("Open File Error"));
        QCOMPARE(box.text, QStringLiteral("Cloud file changed during download."));
        QCOMPARE(status(window), QStringLiteral("Unable to open file"));
        QCOMPARE(panel_text(window), QStringLiteral("Download stopped"));
        QVERIFY(window.opened_urls().isEmpty());
        // No copy to edit, so no session: nothing below the edit root.
        QDirIterator files(cvn::edit_copies_root(), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
        QVERIFY2(!files.hasNext(), qPrintable(files.hasNext() ? files.next() : QString()));
        QVERIFY(editable.edited_copy().isEmpty());
    }

    void closing_mid_download_stops_it_and_leaves_no_part_file()
    {
        const CloudAccountServer server(S3Backend::own, {"alpha"});
        server.put("alpha", "big.bin", patterned_bytes(16 * MiB, 'k'));
        TestWindow window(cloud_setup(server));
        QVERIFY(cvn::test::open_folder(window, RIGHT, "alpha"));
        // The bodies stall 1 MiB into the 16, so the window is closed while the worker is in the
        // middle of its transfer.
        server.own()->stall_body({.count = 100, .method = "GET"}, MiB, 30s);
        window->open_item(RIGHT, row_named(*window, RIGHT, "big.bin"));
        QTRY_VERIFY_WITH_TIMEOUT(window->operation_progress->value() > 0, 20000);
        // A QPointer turns null when the worker is deleted, so the check after the close works
        // whether the worker is gone or merely finished.
        QPointer<cvn::OpenCloudFileWorker> worker = window->opener().active();

        // Closing now asks first, and the reply has to be ready before close() is called.
        window.prompts().script(cvn::test::PromptReply::answer(cvn::ui::Answer::Yes));
        QElapsedTimer clock;
        clock.start();
        QVERIFY(window->close());
        // Well below the stall of 30 seconds, so the close must have broken off the transfer and
        // not waited for it.
        QVERIFY(clock.elapsed() < 10000);
        QVERIFY(window->shutdown_sequence().complete());
        QVERIFY(!worker || worker->isFinished());
        const QString copy = preview_copy_path("alpha/big.bin");
        // Neither the file nor a part of it is left in the copy's folder.
        QCOMPARE(copy_folder_entries(copy), QStringList());
    }
};

CVN_TEST_MAIN(TestWayfoldOpen)
#include "tst_wayfold_open.moc"
