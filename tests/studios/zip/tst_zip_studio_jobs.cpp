// Bundra's jobs for real: local and built-in cloud sources packed into a
// local folder, into a bucket and into a connection given write access; an
// archive of the bucket opened into a folder and into the bucket; two
// archives of one name extracted beside a folder that has it; the
// destination fixed at the first Create ZIP; and a job held mid-run: a
// second Create ZIP starts nothing, the panel goes to the background and
// comes back, and the job's end reaches the window.
#include "studios/zip/zip_studio.h"

#include "cvn/ui/draggable_table_widget.h"
#include "cvn/ui/explorer_pane_frame.h"
#include "cvn/ui/studio_instruction_box.h"
#include "cvn/ui/studio_tool_button.h"
#include "storage/zip/zip_tools.h"
#include "support/fakes/blocking_gate.h"
#include "cvn/location_ids.h"
#include "storage/connections/connection_store.h"
#include "support/fixtures/bundra_window.h"
#include "support/fixtures/connection_servers.h"
#include "support/fixtures/test_main.h"
#include "support/fixtures/zip_fixtures.h"
#include "support/fixtures/zip_runs.h"
#include "support/s3/cloud_account_server.h"

#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QProcess>
#include <QPushButton>
#include <QStackedWidget>
#include <QTemporaryDir>

using cvn::DropSource;
using cvn::Location;
using cvn::PaneId;
using cvn::ZipStudio;
using cvn::test::BlockingGate;
using cvn::test::BundraWindow;
using cvn::test::CloudAccountServer;
using cvn::test::PromptRecord;
using cvn::test::PromptReply;
using cvn::test::S3Backend;
using cvn::test::VendorServer;
using cvn::test::WindowSetup;

namespace {

const QString BUCKET = QStringLiteral("alpha");
const QString IN_BACKGROUND =
    QStringLiteral("ZIP operation is continuing in the background — click ZIP to view progress");
const QString RUNNING_STEP =
    QStringLiteral("Please wait for the ZIP operation to finish, or press Continue in Background.");
const QString COMPLETED_STEP =
    QStringLiteral("Finished. The left pane has been refreshed. Select more items to create or extract another ZIP.");
const QString COMPRESS_STEP = QStringLiteral("Click Use Left Folder, check the ZIP filename, then press Create ZIP.");

QString instruction(const ZipStudio& panel)
{
    return panel.instructions->message()->text();
}

// Reads the name stored under NAME_ROLE in the first column, not the cell's displayed text.
QStringList listed(cvn::Wayfold& window, PaneId pane)
{
    QStringList names;
    for (int row = 0; row < window.table(pane)->rowCount(); ++row)
        names.append(window.table(pane)->item(row, 0)->data(cvn::NAME_ROLE).toString());
    return names;
}

// unzip's own test of every member; its output on failure.
QString unzip_failure(const QString& archive)
{
    QProcess unzip;
    // The option -t tests the members without writing them and -q keeps the output short. The
    // unzip program must be installed: if it cannot start, waitForFinished() returns false and the
    // "did not end" text is reported.
    unzip.start(QStringLiteral("unzip"), {QStringLiteral("-tq"), archive});
    if (!unzip.waitForFinished(60000))
        return QStringLiteral("unzip did not end");
    // A crash can leave a meaningless exit code, so the exit status is checked as well. An empty
    // result means that the archive passed.
    if (unzip.exitStatus() == QProcess::NormalExit && unzip.exitCode() == 0)
        return {};
    return QString::fromLocal8Bit(unzip.readAllStandardOutput() + unzip.readAllStandardError());
}

// Takes its own copy, so the caller's list keeps its order; the tests use it because the order of
// members in an archive is not what they check.
QStringList sorted(QStringList names)
{
    names.sort();
    return names;
}

// Joins the records into one string because it serves as the failure message of QVERIFY2, which
// then shows the box that was not expected.
QString boxes(BundraWindow& bundra)
{
    QStringList shown;
    for (const PromptRecord& record : bundra.prompts().records())
        shown.append(record.title + QStringLiteral(": ") + record.text);
    return shown.join(u'\n');
}

// A window whose jobs ask for free space here first: the first asker waits
// until the test releases the gate.
WindowSetup held_at_free_space(const std::shared_ptr<BlockingGate>& gate)
{
    WindowSetup setup;
    // The lambda holds its own share of the gate, so the gate lives as long as the setup or any
    // copy of it can still call it.
    setup.free_space = [gate](const QString&) {
        gate->pass();
        // Reports 2 to the power 40 bytes, one TiB, so that space never ends a job. The cast comes
        // first because shifting a 32-bit int by 40 is undefined.
        return qint64(1) << 40;
    };
    return setup;
}

}  // namespace

class TestZipStudioJobs : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void sources_of_both_kinds_into_data()
    {
        QTest::addColumn<bool>("into_bucket");
        QTest::newRow("a local folder") << false;
        QTest::newRow("a bucket") << true;
    }

    // Two local items and two of the built-in cloud (a file and a folder) in
    // one archive, written where the output folder was chosen; every pane
    // that shows that folder lists it.
    void sources_of_both_kinds_into()
    {
        QFETCH(bool, into_bucket);
        const CloudAccountServer server(S3Backend::s3rver, {BUCKET.toStdString()});
        server.put(BUCKET, "in/c.txt", "cloud c");
        server.put(BUCKET, "in/deep/d.txt", "cloud d");
        // A bucket stores objects and not folders, so this object is what makes "out" a folder
        // that can be opened.
        server.put(BUCKET, "out/seen.txt", "x");
        WindowSetup setup;
        // The account goes into the setup before the window is built from it.
        setup.account = server.settings();
        BundraWindow bundra(setup);
        bundra.panes.left.make_file("a.txt", "local a");
        bundra.panes.left.make_file("docs/b.txt", "local b");
        QVERIFY(bundra.panes.relist());
        cvn::Wayfold& window = *bundra.window();
        const Location local = window.pane_state(PaneId::Left).location;
        // The right pane shows the local output folder through the same location.
        window.switch_location(PaneId::Right, local.id());
        QVERIFY(bundra.window().settle());
        ZipStudio& panel = bundra.open();
        bundra.select_and_press({"a.txt", "docs"}, panel.btn_add_selected);
        // For the local case the output folder is fixed now, while the left pane still shows it.
        // The bucket case chooses nothing here, and Create ZIP will take the folder the pane shows
        // at that moment.
        if (!into_bucket)
            panel.btn_use_left->click();

        window.switch_location(PaneId::Left, QStringLiteral("cloud"));
        QVERIFY(cvn::test::open_folder(bundra.window(), PaneId::Left, "alpha/in"));
        // These join the two local items, so a single job has to read from two locations.
        bundra.select_and_press({"c.txt", "deep"}, panel.btn_add_selected);
        // Moves the pane on to the destination; the items already listed keep the paths they were
        // added with.
        if (into_bucket)
            QVERIFY(cvn::test::open_folder(bundra.window(), PaneId::Left, "alpha/out"));
        panel.zip_name->setText(QStringLiteral("backup"));
        panel.btn_compress->click();
        // The click returns while the job is still running on its worker, which is why the running
        // text can be checked before waiting.
        QVERIFY(panel.worker());
        QCOMPARE(instruction(panel), RUNNING_STEP);
        QVERIFY(bundra.wait_for_job());

        QVERIFY2(bundra.prompts().records().isEmpty(), qPrintable(boxes(bundra)));
        QVERIFY2(panel.status_label->text().startsWith(QStringLiteral("ZIP created: ")),
                 qPrintable(panel.status_label->text()));
        QCOMPARE(instruction(panel), COMPLETED_STEP);
        // The suffix is added for the archive alone; the field keeps what was typed.
        QCOMPARE(panel.zip_name->text(), QStringLiteral("backup"));
        QTemporaryDir download;
        QString archive = bundra.panes.left.path("backup.zip");
        // The local folder must not hold the archive. It is then copied out of the bucket to a
        // temporary folder, since unzip needs a file on disk.
        if (into_bucket) {
            QVERIFY(!bundra.panes.left.exists("backup.zip"));
            archive = download.filePath("backup.zip");
            cvn::test::write_bytes(archive, server.get(BUCKET, "out/backup.zip"));
        } else {
            // The opposite check for the local case: the bucket must not have received a copy.
            QVERIFY(!server.keys(BUCKET).contains("out/backup.zip"));
        }
        QCOMPARE(unzip_failure(archive), QString());
        // Member names start at the selected item and not at the root of its location: "in/c.txt"
        // becomes "c.txt" and "in/deep/d.txt" becomes "deep/d.txt". Folders appear through their
        // files, with no entries of their own.
        QCOMPARE(sorted(cvn::test::zip_member_names(archive)),
                 QStringList({"a.txt", "c.txt", "deep/d.txt", "docs/b.txt"}));
        // In the bucket case the left pane shows "alpha/out"; in the local case it has moved to
        // the cloud, and the right pane shows the output folder.
        const PaneId showing = into_bucket ? PaneId::Left : PaneId::Right;
        // The pane may list the folder again some time after the job has ended, so this polls for
        // up to ten seconds instead of looking once.
        QVERIFY2(QTest::qWaitFor([&] { return listed(window, showing).contains("backup.zip"); }, 10000),
                 qPrintable(listed(window, showing).join(", ")));
    }

    // The output folder is the one the first Create ZIP found in the left
    // pane; going elsewhere later does not move it.
    void the_first_create_zip_fixes_the_destination()
    {
        BundraWindow bundra;
        bundra.panes.left.make_file("a.txt", "a");
        bundra.panes.left.make_file("docs/b.txt", "b");
        QVERIFY(bundra.panes.relist());
        ZipStudio& panel = bundra.open();
        bundra.select_and_press({"a.txt"}, panel.btn_add_selected);
        panel.zip_name->setText(QStringLiteral("one"));
        // Use Left Folder has not been pressed, so this click itself takes the left pane's folder,
        // the fixture's top folder, as the output.
        panel.btn_compress->click();
        QVERIFY(bundra.wait_for_job());
        // The pane now shows another folder, which would be the destination if the second click
        // looked at the pane again.
        QVERIFY(cvn::test::open_folder(bundra.window(), PaneId::Left, "docs"));
        // The suffix is typed this time and must not be doubled. "a.txt" is still listed after the
        // first job, so there is something to pack.
        panel.zip_name->setText(QStringLiteral("two.zip"));
        panel.btn_compress->click();
        QVERIFY(bundra.wait_for_job());

        QVERIFY2(bundra.prompts().records().isEmpty(), qPrintable(boxes(bundra)));
        QCOMPARE(panel.output_folder->text(), bundra.panes.left.path());
        QVERIFY(bundra.panes.left.exists("one.zip"));
        QVERIFY(bundra.panes.left.exists("two.zip"));
        // "docs" holds just its own file, so the second archive did not follow the pane.
        QCOMPARE(cvn::test::entries(bundra.panes.left.path("docs")), QStringList{"b.txt"});
    }

    // Each archive opens into a folder of its own name, numbered past the
    // names already taken.
    void two_archives_of_one_name_beside_a_folder_that_has_it()
    {
        BundraWindow bundra;
        bundra.panes.left.make_folder("x");
        bundra.panes.left.make_folder("y");
        cvn::test::write_zip(bundra.panes.left.path("x/report.zip"), {{"from-x.txt", "x"}});
        cvn::test::write_zip(bundra.panes.left.path("y/report.zip"), {{"from-y.txt", "y"}});
        // The name "report" is taken before the job starts, by a folder with a file whose survival
        // is checked below.
        bundra.panes.left.make_file("out/report/old.txt", "old");
        // No output folder is chosen in the panel, so the one the left pane shows, "out", becomes
        // the destination.
        QVERIFY(cvn::test::open_folder(bundra.window(), PaneId::Left, "out"));
        ZipStudio& panel = bundra.open();
        const Location left = bundra.window()->pane_state(PaneId::Left).location;
        // Both sources have the same display name and location; the paths "x/report.zip" and
        // "y/report.zip" keep them apart as two items.
        panel.add_drop_sources({DropSource(left, "x/report.zip", "report.zip", false),
                                DropSource(left, "y/report.zip", "report.zip", false)});
        panel.btn_extract->click();
        QVERIFY(bundra.wait_for_job());

        QVERIFY2(bundra.prompts().records().isEmpty(), qPrintable(boxes(bundra)));
        QCOMPARE(panel.status_label->text(), QStringLiteral("Extracted 2 ZIP files"));
        // "report" exists, so the first archive gets "report (2)"; that name is then taken as
        // well, and the second gets "report (3)".
        QCOMPARE(cvn::test::entries(bundra.panes.left.path("out")),
                 QStringList({"report", "report (2)", "report (3)"}));
        // The old folder is neither replaced nor merged into. The two files below show that the
        // numbers follow the order of the sources.
        QCOMPARE(bundra.panes.left.read("out/report/old.txt"), QByteArray("old"));
        QCOMPARE(bundra.panes.left.read("out/report (2)/from-x.txt"), QByteArray("x"));
        QCOMPARE(bundra.panes.left.read("out/report (3)/from-y.txt"), QByteArray("y"));
        QVERIFY(QTest::qWaitFor([&] { return listed(*bundra.window(), PaneId::Left).contains("report (3)"); }, 10000));
    }

    // A connection given write access: one of its files and a local one
    // packed into a new object there, created only where nothing is.
    void a_writable_connection_as_source_and_output()
    {
        VendorServer vendor(QStringLiteral("r2"));
        vendor.server().put_object("photos", "notes.txt", "hello");
        cvn::ConnectionFields settings = vendor.settings();
        // Changes the fixture's settings before they go into the setup, since the window reads its
        // connections from there.
        settings.set(QStringLiteral("access_mode"), QStringLiteral("read_write"));
        WindowSetup setup;
        setup.connection_client_options = vendor.client_options();
        setup.connections = {{settings, vendor.keys()}};
        BundraWindow bundra(setup);
        bundra.panes.left.make_file("a.txt", "local a");
        QVERIFY(bundra.panes.relist());
        cvn::Wayfold& window = *bundra.window();
        ZipStudio& panel = bundra.open();
        bundra.select_and_press({"a.txt"}, panel.btn_add_selected);
        // The store gives the entry its own id, so the location id is derived from the stored
        // entry and not written out here.
        const QString id = cvn::connection_location_id(window.connection_store().entries()->first().id);
        // The pane ends up at the connection's root and stays there, which makes that root the
        // output folder when Create ZIP is pressed.
        window.switch_location(PaneId::Left, id);
        QVERIFY(bundra.window().settle());
        bundra.select_and_press({"notes.txt"}, panel.btn_add_selected);
        panel.zip_name->setText(QStringLiteral("pack"));
        panel.btn_compress->click();
        QVERIFY(bundra.wait_for_job());

        QVERIFY2(bundra.prompts().records().isEmpty(), qPrintable(boxes(bundra)));
        // The output text shows the root of the connection without the bucket's name, while on the
        // server the object lies in "photos" under the key "pack.zip".
        QCOMPARE(panel.output_folder->text(), QStringLiteral("Cloud:/"));
        // The object may be missing, so the result is tested before it is used.
        const std::optional<cvn::test::StoredObject> stored = vendor.server().object("photos", "pack.zip");
        QVERIFY(stored);
        QTemporaryDir download;
        const QString archive = download.filePath("pack.zip");
        cvn::test::write_bytes(archive, QByteArray::fromStdString(stored->data));
        QCOMPARE(unzip_failure(archive), QString());
        QCOMPARE(sorted(cvn::test::zip_member_names(archive)), QStringList({"a.txt", "notes.txt"}));
        QVERIFY(QTest::qWaitFor([&] { return listed(window, PaneId::Left).contains("pack.zip"); }, 10000));

        // The same name again is the connection's own refusal; nothing is replaced.
        panel.btn_compress->click();
        QVERIFY(bundra.wait_for_job());
        // The first job showed no box, so the single record belongs to the second one.
        QCOMPARE(bundra.prompts().records().size(), 1);
        QCOMPARE(bundra.prompts().records().at(0).title, QStringLiteral("Bundra Error"));
        QVERIFY2(bundra.prompts().records().at(0).text.contains(QStringLiteral("Working files retained locally: ")),
                 qPrintable(boxes(bundra)));
        // The stored bytes are compared with those of the first job, as a replaced archive could
        // carry the same name.
        QCOMPARE(vendor.server().object("photos", "pack.zip")->data, stored->data);
        // The folder's path is all that follows the marker in the message. A failed job keeps its
        // working files, so the test has to delete them itself.
        QVERIFY(QDir(bundra.prompts().records().at(0).text.section(QStringLiteral("Working files retained locally: "), 1))
                    .removeRecursively());
    }

    // An archive in a bucket, dropped from the cloud pane, opens into a local
    // folder and into the bucket itself.
    void an_archive_of_the_bucket_opens_data()
    {
        QTest::addColumn<bool>("into_bucket");
        QTest::newRow("into a local folder") << false;
        QTest::newRow("into the bucket") << true;
    }

    void an_archive_of_the_bucket_opens()
    {
        QFETCH(bool, into_bucket);
        const CloudAccountServer server(S3Backend::s3rver, {BUCKET.toStdString()});
        QTemporaryDir made;
        const QString archive = made.filePath("photos.zip");
        // One member lies in a subfolder, so the checks also cover the path inside the archive.
        cvn::test::write_zip(archive, {{"a.jpg", "jpeg a"}, {"trip/b.jpg", "jpeg b"}});
        QFile read(archive);
        QVERIFY(read.open(QIODevice::ReadOnly));
        server.put(BUCKET, "in/photos.zip", read.readAll());
        server.put(BUCKET, "out/seen.txt", "x");
        WindowSetup setup;
        setup.account = server.settings();
        BundraWindow bundra(setup);
        cvn::Wayfold& window = *bundra.window();
        window.switch_location(PaneId::Left, QStringLiteral("cloud"));
        QVERIFY(cvn::test::open_folder(bundra.window(), PaneId::Left, "alpha/in"));
        // Taken while the pane shows the cloud, because the drop below needs this location and the
        // pane may leave it afterwards.
        const Location cloud = window.pane_state(PaneId::Left).location;
        ZipStudio& panel = bundra.open();
        // Paths in the cloud location start with the bucket's name, whereas the server calls in
        // this test take the bucket and the key separately.
        panel.add_drop_sources({DropSource(cloud, "alpha/in/photos.zip", "photos.zip", false)});
        // The left pane is moved after the drop, so it decides the destination without affecting
        // the source already listed.
        if (into_bucket)
            QVERIFY(cvn::test::open_folder(bundra.window(), PaneId::Left, "alpha/out"));
        else
            window.switch_location(PaneId::Left, window.pane_state(PaneId::Right).location.id());
        QVERIFY(bundra.window().settle());
        panel.btn_extract->click();
        QVERIFY(bundra.wait_for_job());

        QVERIFY2(bundra.prompts().records().isEmpty(), qPrintable(boxes(bundra)));
        QCOMPARE(panel.status_label->text(), QStringLiteral("Extracted 1 ZIP files"));
        // The archive's name without its suffix, "photos", becomes a folder in the destination,
        // and "trip" is kept below it.
        if (into_bucket) {
            QCOMPARE(server.get(BUCKET, "out/photos/a.jpg"), QByteArray("jpeg a"));
            QCOMPARE(server.get(BUCKET, "out/photos/trip/b.jpg"), QByteArray("jpeg b"));
        } else {
            // The left pane was switched to the right pane's location, so the files arrive in the
            // right fixture folder.
            QCOMPARE(bundra.panes.right.read("photos/a.jpg"), QByteArray("jpeg a"));
            QCOMPARE(bundra.panes.right.read("photos/trip/b.jpg"), QByteArray("jpeg b"));
        }
        // Extracting reads the archive and must leave it in the bucket.
        QVERIFY(server.keys(BUCKET).contains("in/photos.zip"));
    }

    void a_held_job_in_the_background_data()
    {
        QTest::addColumn<bool>("fails");
        QTest::newRow("succeeds") << false;
        QTest::newRow("fails") << true;
    }

    void a_held_job_in_the_background()
    {
        QFETCH(bool, fails);
        const std::shared_ptr<BlockingGate> gate = BlockingGate::create();
        // The gate must be part of the setup from the start, so that the job meets it when it asks
        // for free space.
        BundraWindow bundra(held_at_free_space(gate));
        // Use Selected ZIP accepts the file by its name, so the wrong content comes to light only
        // inside the job.
        if (fails)
            cvn::test::write_bytes(bundra.panes.left.path("pack.zip"), "not an archive");
        else
            cvn::test::write_zip(bundra.panes.left.path("pack.zip"), {{"inside.txt", "in"}});
        bundra.panes.left.make_file("a.txt", "a");
        QVERIFY(bundra.panes.relist());
        cvn::Wayfold& window = *bundra.window();
        ZipStudio& panel = bundra.open();
        bundra.select_and_press({"pack.zip"}, panel.btn_select_zip);
        // The compress list is filled too, so that Create ZIP passes its own check for items later
        // and the running job is what stops it.
        bundra.select_and_press({"a.txt"}, panel.btn_add_selected);
        panel.btn_extract->click();
        // The worker is remembered so that later checks can tell that the same job is still in
        // place.
        QThread* const job = panel.worker();
        QVERIFY(job);
        // Once the gate has been entered the job is known to be stopped mid-run, and the steps
        // below cannot race with its end.
        QVERIFY(QTest::qWaitFor([&gate] { return gate->entered() == 1; }, 20000));
        QCOMPARE(instruction(panel), RUNNING_STEP);
        QVERIFY(panel.btn_background->isEnabled());

        // A second job is refused without a word, and the refused worker goes.
        panel.zip_name->setText(QStringLiteral("second"));
        panel.btn_compress->click();
        // The click neither replaced the worker nor left a second one among the panel's children.
        QCOMPARE(panel.worker(), job);
        QCOMPARE(panel.findChildren<cvn::ZipWorker*>().size(), 1);
        cvn::ZipJob extra;
        extra.operation = QStringLiteral("compress");
        // Calls start() directly with a worker the test can watch. Ownership passes to the panel
        // with the move, and the null pointer afterwards shows that the refused worker was
        // destroyed before start() returned.
        auto refused = std::make_unique<cvn::ZipWorker>(extra);
        const QPointer<cvn::ZipWorker> watched(refused.get());
        panel.start(std::move(refused), {});
        QVERIFY(watched.isNull());
        QVERIFY2(bundra.prompts().records().isEmpty(), qPrintable(boxes(bundra)));

        // A confirmed close sends it to the background; the launcher brings
        // the same panel back, and its button sends it away again.
        bundra.prompts().script(PromptReply::answer(cvn::ui::Answer::Yes));
        // With a job running, a confirmed close hides the panel instead of destroying it, so
        // "panel" remains valid from here on.
        panel.btn_close->click();
        QCOMPARE(window.right_pane_stack->currentWidget(), window.right_explorer_page);
        QVERIFY(!window.active_studio_window());
        QCOMPARE(bundra.window_status(), IN_BACKGROUND);
        // Comparing addresses shows that the launcher returned the existing panel and did not
        // build a second one.
        QCOMPARE(&bundra.open(), &panel);
        QCOMPARE(window.right_pane_stack->currentWidget(), &panel);
        QCOMPARE(panel.worker(), job);
        // This button asks no question: the count of two below is made up of the close question
        // and the refusal to exit.
        panel.btn_background->click();
        QCOMPARE(window.right_pane_stack->currentWidget(), window.right_explorer_page);
        QCOMPARE(bundra.window_status(), IN_BACKGROUND);
        // Leaving the program waits for it.
        QVERIFY(!window.close());
        QCOMPARE(bundra.prompts().records().size(), 2);
        QCOMPARE(bundra.prompts().records().at(1).text,
                 QStringLiteral("Wait for the background ZIP operation to finish before exiting."));

        gate->release();
        QVERIFY(bundra.wait_for_job());
        // The end outlasts the relistings it starts, the late one included.
        QTest::qWait(1000);
        // The job ended while its panel was hidden, and the window must still hold that panel so
        // that its result can be seen.
        QCOMPARE(bundra.panel(), &panel);
        QVERIFY(!panel.btn_background->isEnabled());
        const QList<PromptRecord>& shown = bundra.prompts().records();
        if (fails) {
            // The failure box is the third record, after the close question and the refusal to
            // exit.
            QCOMPARE(shown.size(), 3);
            const PromptRecord& failure = shown[2];
            QCOMPARE(failure.kind, PromptRecord::Kind::Warning);
            QCOMPARE(failure.title, QStringLiteral("Bundra Error"));
            QVERIFY2(failure.text.contains(QStringLiteral("\nWorking files retained locally: ")),
                     qPrintable(failure.text));
            // The window's status repeats the whole text of the box behind a prefix, so the
            // failure can be read without opening the panel.
            QCOMPARE(bundra.window_status(), QStringLiteral("Background ZIP failed: ") + failure.text);
            QCOMPARE(panel.status_label->text(), QStringLiteral("ZIP operation failed"));
            // A failed job does not show the finished text; "a.txt" is still waiting to be packed,
            // and so the compress step is shown.
            QCOMPARE(instruction(panel), COMPRESS_STEP);
            const QString staging = failure.text.section(QStringLiteral("Working files retained locally: "), 1);
            QVERIFY(QDir(staging).removeRecursively());
        } else {
            // Success adds no box: the count stays at two and the result appears in the two status
            // texts.
            QCOMPARE(shown.size(), 2);
            QCOMPARE(bundra.window_status(), QStringLiteral("Extracted 1 ZIP files"));
            QCOMPARE(panel.status_label->text(), QStringLiteral("Extracted 1 ZIP files"));
            QCOMPARE(instruction(panel), COMPLETED_STEP);
            // No folder was chosen, so the archive opened in the folder the left pane showed,
            // under its own name "pack".
            QCOMPARE(bundra.panes.left.read("pack/inside.txt"), QByteArray("in"));
        }
        // Neither refused job was kept for later: "second.zip" does not appear even after the
        // first job has ended.
        QVERIFY(!bundra.panes.left.exists("second.zip"));
    }
};

CVN_TEST_MAIN(TestZipStudioJobs)
#include "tst_zip_studio_jobs.moc"
