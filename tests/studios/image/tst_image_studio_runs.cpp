// Pixory's runs: into a local left folder beside existing outputs, into a
// cloud folder through a private folder that goes once the upload succeeded
// and stays when it failed, refused thread starts, the close while work
// runs, and the launcher that builds it.
#include "studios/image/image_studio.h"

#include "cvn/ui/draggable_table_widget.h"
#include "cvn/ui/explorer_pane_frame.h"
#include "cvn/ui/glass_progress_bar.h"
#include "cvn/ui/studio_instruction_box.h"
#include "cvn/ui/studio_spin_box.h"
#include "cvn/ui/studio_tool_button.h"
#include "studios/image/image_comparison_view.h"
#include "studios/image/image_processing_worker.h"
#include "studios/studio_factories.h"
#include "support/fixtures/image_files.h"
#include "support/fixtures/image_panel.h"
#include "support/fixtures/pane_fixture.h"
#include "support/fixtures/temp_tree.h"
#include "support/fixtures/test_main.h"
#include "support/s3/cloud_account_server.h"
#include "support/s3/s3_test_server.h"
#include "window/studio_host/cloud_output_worker.h"

#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QImageReader>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSignalSpy>
#include <QStackedWidget>

using cvn::ImageStudio;
using cvn::PaneId;
using cvn::test::CloudAccountServer;
using cvn::test::ImagePanel;
using cvn::test::PromptRecord;
using cvn::test::PromptReply;
using cvn::test::S3Backend;
using cvn::test::TempTree;

namespace {

const QString BUCKET = QStringLiteral("alpha");
const QString SAVED = QStringLiteral("Images saved. Find them in the output folder using the explorer panes.");

// Reads the text as shown, so a test sees what the panel says at that moment of the run.
QString instruction(const ImageStudio& panel)
{
    return panel.instruction_box->message()->text();
}

// Whether the pane lists a row whose name ends with `name` (after its icon).
bool shows(cvn::Wayfold& window, PaneId pane, const QString& name)
{
    const cvn::ui::DraggableTableWidget* table = window.table(pane);
    for (int row = 0; row < table->rowCount(); ++row) {
        // The blank in front keeps a longer name from matching: "old_shot_1.png" does not count as
        // "shot_1.png".
        if (table->item(row, 0)->text().endsWith(u' ' + name))
            return true;
    }
    return false;
}

// A file that cannot be opened gives empty bytes, the same as an empty file. That is why kept
// files are checked with isFile() before their bytes are compared.
QByteArray bytes_of(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Two sources, the first 1000 × 333, set to width 500 with the aspect kept,
// PNG, base name "shot".
void two_sources(ImagePanel& panel, const TempTree& sources)
{
    panel->add_paths({cvn::test::write_flat_image(sources.path("wide.png"), {1000, 333}, Qt::darkGreen),
                      cvn::test::write_flat_image(sources.path("small.jpg"), {40, 30}, Qt::red, "jpg")});
    // The settings hold for both sources. The first shrinks to 498 × 166, while the second, 40 ×
    // 30, is smaller than the width of 500 and is written in its own size.
    panel->width_spin->setValue(500);
    panel->height_spin->setValue(0);
    panel->output_format->setCurrentText(QStringLiteral("PNG"));
    // The blanks are deliberate: outputs are named shot_1.png and so on, while the field keeps the
    // text as typed.
    panel->filename->setText(QStringLiteral(" shot "));
}

cvn::test::WindowSetup with_account(const CloudAccountServer& server)
{
    cvn::test::WindowSetup setup;
    setup.account = server.settings();
    return setup;
}

// A panel whose left pane shows "alpha/out" of the built-in cloud.
struct CloudRun {
    // Does the set-up in the order the panel needs: the folder exists in the bucket, the pane
    // shows it, and only then is it taken as the output folder.
    explicit CloudRun(S3Backend backend, cvn::ImageStudioSeams seams = {})
        : server(backend, {BUCKET.toStdString()}), panel(with_account(server), std::move(seams))
    {
        // S3 knows keys and not folders, so "out" can only be listed once some key lies under it.
        // This object stays, which is why later checks of the bucket expect it.
        server.put(BUCKET, "out/seen.txt", "x");
        // QVERIFY would only return from this constructor and let the test go on with half a
        // set-up, so a failure here ends the program.
        if (!panel.window().settle())
            qFatal("the start listings did not end");
        panel.window()->switch_location(PaneId::Left, QStringLiteral("cloud"));
        if (!cvn::test::open_folder(panel.window(), PaneId::Left, QStringLiteral("alpha/out")))
            qFatal("the cloud folder did not list");
        two_sources(panel, sources);
        // Has to come after open_folder(), since it takes whatever folder the left pane shows at
        // that moment.
        panel->use_left_output_folder();
    }

    // The warning that ended the run; fails the test when there is not exactly one box.
    PromptRecord warning()
    {
        // The failure shows through the empty record: its title does not equal the "Pixory Error"
        // that each caller compares.
        const QList<PromptRecord>& records = panel.window().prompts().records();
        if (records.size() != 1 || records[0].kind != PromptRecord::Kind::Warning)
            return {};
        return records[0];
    }

    // The order of these members matters. The panel is built from the server's settings, so the
    // server comes before it, and as members are destroyed in reverse, the panel goes while the
    // server and the source files still exist.
    TempTree sources;
    CloudAccountServer server;
    ImagePanel panel;
};

}  // namespace

class TestImageStudioRuns : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void into_a_local_left_folder_beside_its_outputs()
    {
        TempTree sources;
        TempTree folder;
        // Takes the name the first output would get, so the run has to find another one for it.
        const QString existing = cvn::test::write_flat_image(folder.path("shot_1.png"), {3, 3}, Qt::blue);
        const QByteArray existing_bytes = bytes_of(existing);
        ImagePanel panel(cvn::test::fixture_setup(folder.path()));
        panel.window()->switch_location(PaneId::Left, cvn::test::fixture_id(folder.path()));
        // The listing of the new location arrives later, so the pane has to settle before its
        // folder is used as the output.
        QVERIFY(panel.window().settle());
        two_sources(panel, sources);
        QCOMPARE(panel.details(), QStringLiteral("1000 × 333 px | 500 × 166 px"));
        panel->use_left_output_folder();
        QCOMPARE(panel->output_dir->text(), folder.path());

        QVERIFY(panel.process_and_wait());
        // The first output finds shot_1.png taken and becomes shot_1_2.png. The second still gets
        // shot_2.png: the number comes from its place in the list and does not shift because of
        // the clash.
        QCOMPARE(cvn::test::entries(folder.path()), (QStringList{"shot_1.png", "shot_1_2.png", "shot_2.png"}));
        // The existing file must be the same byte for byte, as a run never writes over an output
        // that is already there.
        QCOMPARE(bytes_of(existing), existing_bytes);
        // Written by the fitting rule, a pixel or two from the preview's.
        QCOMPARE(QImageReader(folder.path("shot_1_2.png")).size(), QSize(498, 166));
        QCOMPARE(QImageReader(folder.path("shot_2.png")).size(), QSize(40, 30));
        QCOMPARE(panel->status_label->text(), QStringLiteral("Created 2 image(s) in ") + folder.path());
        QCOMPARE(instruction(*panel), SAVED);
        QVERIFY(panel->btn_process->isEnabled());
        QVERIFY(panel->progress_bar->isHidden());
        QVERIFY(panel.window().prompts().records().isEmpty());
        // The new listing is only started by the end of the run and arrives later, so the row has
        // to be waited for.
        QVERIFY2(QTest::qWaitFor([&] { return shows(*panel.window(), PaneId::Left, "shot_2.png"); }, 10000),
                 "the left pane was not listed again");
        // The list, settings and output stay for the next run.
        QCOMPARE(panel->files->count(), 2);
        // The name is trimmed for the outputs only, not in the field.
        QCOMPARE(panel->filename->text(), QStringLiteral(" shot "));
    }

    // The images are handled in list order. The good one comes first, so by the time the bad one
    // fails there is already an output that has to survive.
    void a_failed_processing_is_a_warning()
    {
        TempTree sources;
        TempTree folder;
        ImagePanel panel;
        const QString good = cvn::test::write_flat_image(sources.path("good.png"), {4, 4}, Qt::red);
        const QString bad = cvn::test::write_flat_image(sources.path("bad.png"), {4, 4}, Qt::red);
        panel->add_paths({good, bad});
        // The file is spoilt after it was added, so the failure comes from the worker and not from
        // the checks made before a run.
        QVERIFY(QFile::remove(bad));
        sources.make_file(QStringLiteral("bad.png"), "not an image");
        panel->output_dir->setText(folder.path());
        panel->filename->setText(QStringLiteral("out"));
        panel->output_format->setCurrentText(QStringLiteral("PNG"));
        QVERIFY(panel.process_and_wait());
        const QList<PromptRecord>& records = panel.window().prompts().records();
        QCOMPARE(records.size(), 1);
        QCOMPARE(records[0].kind, PromptRecord::Kind::Warning);
        QCOMPARE(records[0].title, QStringLiteral("Pixory Error"));
        // Only the file's name is looked for, since the rest of the text depends on the error met
        // while reading.
        QVERIFY2(records[0].text.contains(QStringLiteral("bad.png")), qPrintable(records[0].text));
        QCOMPARE(panel->status_label->text(), QStringLiteral("Image processing failed"));
        // The image written before the failure stays.
        QCOMPARE(cvn::test::entries(folder.path()), QStringList{"out_1.png"});
        QVERIFY(panel->btn_process->isEnabled());
        QVERIFY(panel->progress_bar->isHidden());
    }

    void into_a_cloud_folder()
    {
        // Folders of other runs may lie in the same place, so the test compares the list before
        // and after instead of expecting none.
        const QStringList before = cvn::test::image_staging_folders();
        CloudRun cloud(S3Backend::s3rver);
        QCOMPARE(cloud.panel->output_dir->text(), QStringLiteral("Cloud:/alpha/out"));
        QVERIFY(cloud.panel.process_and_wait());
        QVERIFY(cloud.panel.window().prompts().records().isEmpty());
        // The outputs land beside the object that was there, under the prefix of the folder the
        // pane showed.
        QCOMPARE(cloud.server.keys(BUCKET), (QStringList{"out/seen.txt", "out/shot_1.png", "out/shot_2.png"}));
        QImage written;
        // Decoding the object proves that a whole PNG arrived, and its size shows that it is the
        // resized image and not the source.
        QVERIFY(written.loadFromData(cloud.server.get(BUCKET, "out/shot_1.png"), "PNG"));
        QCOMPARE(written.size(), QSize(498, 166));
        QCOMPARE(cloud.panel->status_label->text(), QStringLiteral("Created 2 image(s) in Cloud:/alpha/out"));
        QCOMPARE(instruction(*cloud.panel), SAVED);
        // With everything uploaded the private folder has no further use and must be gone.
        QCOMPARE(cvn::test::image_staging_folders(), before);
        QVERIFY(QTest::qWaitFor([&] { return shows(*cloud.panel.window(), PaneId::Left, "shot_1.png"); }, 10000));
        // Lets the listings end before the panel and the server are torn down.
        QVERIFY(cloud.panel.window().settle());
    }

    // Cloud outputs are not renamed on a clash as local ones are. The upload stops with an error
    // instead, and the private folder is kept so that no result is lost.
    void a_taken_cloud_name_keeps_every_local_output()
    {
        CloudRun cloud(S3Backend::own);
        // Put there after the pane listed the folder, so the clash only comes to light in the
        // upload itself.
        cloud.server.put(BUCKET, "out/shot_2.png", "already here");
        // The upload waits, so the panel is seen while it runs.
        cloud.server.own()->delay({.count = 1000, .method = "PUT"}, std::chrono::milliseconds(200));
        cloud.panel->btn_process->click();
        // The upload worker does not exist until the processing has ended, so the click alone does
        // not bring it.
        QVERIFY(QTest::qWaitFor([&] { return cloud.panel->save_worker() != nullptr; }, 30000));
        QThread* upload = cloud.panel->save_worker();
        QCOMPARE(cloud.panel->status_label->text().startsWith(QStringLiteral("Uploading ")), true);
        QVERIFY(cloud.panel->busy());
        // Read while the upload runs, because the path is needed after the run to find the files
        // that were kept.
        const QString staging = cloud.panel->staging_folder();
        QVERIFY(QFileInfo(staging).fileName().startsWith(QStringLiteral("corvane-image-output-")));

        // Neither a second run nor a close while it uploads; the close asks nothing.
        cloud.panel->btn_process->click();
        // The same pointer means that the second click started nothing new.
        QCOMPARE(cloud.panel->save_worker(), upload);
        QSignalSpy closed(&*cloud.panel, &cvn::StudioPanel::embeddedClosed);
        cloud.panel->btn_close->click();
        QCOMPARE(closed.size(), 0);
        // A reference and not a copy: the same list is checked again below, after the failure has
        // added its own record.
        const QList<PromptRecord>& records = cloud.panel.window().prompts().records();
        QCOMPARE(records.size(), 1);
        QCOMPARE(records[0].kind, PromptRecord::Kind::Information);
        QCOMPARE(records[0].title, QStringLiteral("Pixory"));
        // While uploading, the close is turned down outright. While processing, it asks first and
        // then refuses, as close_while_processing_and_its_cancel() shows.
        QCOMPARE(records[0].text, QStringLiteral("Wait for the cloud upload to finish before closing."));

        QVERIFY(QTest::qWaitFor([&] { return !cloud.panel->save_worker(); }, 30000));
        // The first record is the refused close, the second the failed upload.
        QCOMPARE(records.size(), 2);
        // Both files are named, even shot_1.png, which did reach the bucket: the folder is kept as
        // a whole and not only what is missing.
        const QStringList kept{QDir(staging).filePath("shot_1.png"), QDir(staging).filePath("shot_2.png")};
        QCOMPARE(records[1].kind, PromptRecord::Kind::Warning);
        QCOMPARE(records[1].title, QStringLiteral("Pixory Error"));
        QCOMPARE(records[1].text, QStringLiteral("Destination already exists: out/shot_2.png")
                                      + QString::fromLatin1(cvn::CloudOutputWorker::KEPT_NOTE) + kept.join(u'\n'));
        for (const QString& file : kept)
            QVERIFY2(QFileInfo(file).isFile(), qPrintable(file));
        // The object uploaded before the clash stays, as a failed run takes nothing back from the
        // bucket.
        QCOMPARE(cloud.server.get(BUCKET, "out/shot_1.png"), bytes_of(kept[0]));
        // The object that held the name must keep its content.
        QCOMPARE(cloud.server.get(BUCKET, "out/shot_2.png"), QByteArray("already here"));
        QCOMPARE(cloud.panel->status_label->text(), QStringLiteral("Image processing failed"));
        QVERIFY(cloud.panel->btn_process->isEnabled());
        QVERIFY(cloud.panel->progress_bar->isHidden());
        // The panel leaves this folder for the user to collect, so the test has to remove it.
        QDir(staging).removeRecursively();
    }

    void a_dropped_connection_keeps_every_local_output()
    {
        CloudRun cloud(S3Backend::own);
        // With nth = 2 the first PUT, the one for shot_1.png, goes through. The large count makes
        // later attempts fail as well, so a retry cannot rescue the upload.
        cloud.server.own()->drop_connection({.nth = 2, .count = 1000, .method = "PUT"});
        QVERIFY(cloud.panel.process_and_wait());
        const PromptRecord warning = cloud.warning();
        QCOMPARE(warning.title, QStringLiteral("Pixory Error"));
        const QString note = QString::fromLatin1(cvn::CloudOutputWorker::KEPT_NOTE);
        QVERIFY2(warning.text.contains(note), qPrintable(warning.text));
        // Everything after the note is the list of kept files, one path on each line in the order
        // of the outputs.
        const QStringList kept = warning.text.section(note, 1).split(u'\n');
        QCOMPARE(kept.size(), 2);
        for (const QString& file : kept) {
            QVERIFY2(QFileInfo(file).isFile(), qPrintable(file));
            QCOMPARE(QFileInfo(file).dir().dirName().startsWith(QStringLiteral("corvane-image-output-")), true);
        }
        // An object is there whole or not at all, and no upload is left open.
        QCOMPARE(cloud.server.get(BUCKET, "out/shot_1.png"), bytes_of(kept[0]));
        // When a connection drops, the client cannot tell whether the server stored the object.
        // Both results are accepted, but an object that exists has to be complete.
        const std::optional<cvn::s3::ObjectInfo> second = cloud.server.head(BUCKET, "out/shot_2.png");
        if (second)
            QCOMPARE(cloud.server.get(BUCKET, "out/shot_2.png"), bytes_of(kept[1]));
        // Parts of an unfinished multipart upload do not show among the keys, so they need a check
        // of their own.
        QVERIFY(cloud.server.own()->unfinished_uploads().empty());
        QDir(QFileInfo(kept[0]).path()).removeRecursively();
    }

    void a_refused_thread_is_released_data()
    {
        QTest::addColumn<bool>("upload");
        QTest::newRow("the processing") << false;
        QTest::newRow("the upload") << true;
    }

    // A thread that never starts also never reports its end, so the panel itself has to notice
    // this, release the worker and unlock the form.
    void a_refused_thread_is_released()
    {
        QFETCH(bool, upload);
        // The seam is copied into the panel, so the pointer is shared with it. A QPointer turns
        // null when its object is deleted, which is how the test sees the release.
        auto refused = std::make_shared<QPointer<QThread>>();
        cvn::ImageStudioSeams seams;
        seams.start_thread = [upload, refused](QThread& thread) {
            // The cast succeeds only for the upload worker. With upload false the processing
            // thread is refused; with upload true the processing starts and the upload thread is
            // refused.
            if (upload == bool(qobject_cast<cvn::CloudOutputWorker*>(&thread)))
                *refused = &thread;
            else
                thread.start();
        };
        const QStringList before = cvn::test::image_staging_folders();
        CloudRun cloud(S3Backend::own, seams);
        cloud.panel->btn_process->click();
        // Waits for the warning as well as for both workers to be gone, so the checks below see
        // the run after it has ended.
        QVERIFY(QTest::qWaitFor([&] {
            return !cloud.panel->worker() && !cloud.panel->save_worker()
                   && !cloud.panel.window().prompts().records().isEmpty();
        }, 30000));
        // Null means that the refused thread object was deleted and not just forgotten.
        QVERIFY(refused->isNull());
        const PromptRecord warning = cloud.warning();
        QCOMPARE(warning.title, QStringLiteral("Pixory Error"));
        QVERIFY(cloud.panel->btn_process->isEnabled());
        QVERIFY(cloud.panel->progress_bar->isHidden());
        // Whichever thread is refused, nothing reaches the bucket.
        QCOMPARE(cloud.server.keys(BUCKET), QStringList{"out/seen.txt"});
        if (!upload) {
            QCOMPARE(warning.text, QStringLiteral("Unable to start image processing."));
            // Nothing was produced yet, so there is nothing to keep and no private folder may stay
            // behind.
            QCOMPARE(cvn::test::image_staging_folders(), before);
            return;
        }
        // Here the processing was done, so the finished images are kept and named as after a
        // failed upload.
        QVERIFY2(warning.text.startsWith(QStringLiteral("Unable to start the cloud upload.")
                                         + QString::fromLatin1(cvn::CloudOutputWorker::KEPT_NOTE)),
                 qPrintable(warning.text));
        // Skips the first two line breaks of the message, which come before the first path. A
        // change to the line breaks in KEPT_NOTE would shift what is read here.
        const QStringList kept = warning.text.section(u'\n', 2).split(u'\n');
        QCOMPARE(kept.size(), 2);
        for (const QString& file : kept)
            QVERIFY2(QFileInfo(file).isFile(), qPrintable(file));
        QDir(QFileInfo(kept[0]).path()).removeRecursively();
    }

    // The close is tried in the middle of the work, so the images have to be large enough for the
    // worker to be still busy at that point.
    void close_while_processing_and_its_cancel()
    {
        TempTree sources;
        TempTree folder;
        ImagePanel panel;
        QStringList paths;
        for (int i = 0; i < 3; ++i)
            paths.append(cvn::test::write_flat_image(sources.path(QStringLiteral("p%1.png").arg(i)), {3000, 3000},
                                                     Qt::darkCyan));
        panel->add_paths(paths);
        panel->mode->setCurrentText(QStringLiteral("Percentage"));
        // 3000 × 3000 at 300 % makes 9000 × 9000, or 81 million pixels for each of the three
        // outputs.
        panel->percentage->setValue(300);
        panel->output_dir->setText(folder.path());
        panel->filename->setText(QStringLiteral("big"));
        panel->btn_process->click();
        // The worker is made and started within the click, so it can be checked at once without
        // waiting.
        QVERIFY(panel->worker() && panel->worker()->isRunning());
        QCOMPARE(instruction(*panel), QStringLiteral("Please wait while the selected images are processed."));
        QVERIFY(!panel->btn_process->isEnabled());
        QVERIFY(!panel->progress_bar->isHidden());

        QSignalSpy closed(&*panel, &cvn::StudioPanel::embeddedClosed);
        // Even a Yes must not close the panel while its worker runs. The question comes first,
        // then the note that it has to wait.
        panel.window().prompts().script(PromptReply::answer(cvn::ui::Answer::Yes));
        panel->btn_close->click();
        QCOMPARE(closed.size(), 0);
        const QList<PromptRecord>& records = panel.window().prompts().records();
        QCOMPARE(records.size(), 2);
        QCOMPARE(records[0].title, QStringLiteral("Close Pixory"));
        QCOMPARE(records[1].kind, PromptRecord::Kind::Information);
        QCOMPARE(records[1].title, QStringLiteral("Pixory"));
        QCOMPARE(records[1].text, QStringLiteral("Wait for image processing to finish."));

        // The window's shut-down cancels it: said in the status line, no box.
        qobject_cast<cvn::Job*>(panel->worker())->cancel();
        // cancel() only asks the worker to stop, and the end comes later through the event loop.
        // The long limit leaves room for slow work on a large image.
        QVERIFY(QTest::qWaitFor([&] { return !panel->worker(); }, 120000));
        // Still the two records from the close: a cancelled run is not reported like a failed one.
        QCOMPARE(records.size(), 2);
        QCOMPARE(panel->status_label->text(), QStringLiteral("Image processing cancelled. Completed images remain."));
        QVERIFY(panel->btn_process->isEnabled());
        QVERIFY(panel->progress_bar->isHidden());
    }

    void the_launcher_builds_pixory_and_a_close_destroys_it()
    {
        TempTree sources;
        const QString image = cvn::test::write_flat_image(sources.path("a.png"), {4, 4}, Qt::red);
        cvn::test::WindowSetup setup;
        // The real factories, so the panel is built the way the program does it and not by the
        // ImagePanel fixture.
        setup.studios = cvn::studio_factories();
        cvn::test::TestWindow window(setup);
        QVERIFY(window->btn_image_tool->isEnabled());
        window->open_image_tool({image});
        // The launcher puts a welcome page in the right pane first. The panel is only there after
        // its Start button was clicked, and the image given above has to survive that step.
        auto* start = window->right_pane_stack->currentWidget()->findChild<QPushButton*>("WelcomeStartButton");
        QVERIFY(start);
        start->click();
        // A QPointer, because the close deletes the panel. A plain pointer would dangle, and the
        // wait below could not tell that the panel is gone.
        QPointer<ImageStudio> pixory = qobject_cast<ImageStudio*>(window->active_studio_window());
        QVERIFY(pixory);
        QCOMPARE(pixory->files->count(), 1);
        QCOMPARE(pixory->files->item(0)->text(), image);
        QVERIFY(window->btn_image_tool->isChecked());

        window.prompts().script(PromptReply::answer(cvn::ui::Answer::Yes));
        pixory->btn_close->click();
        // The deletion may come after click() has returned, so the event loop has to run until the
        // pointer is null.
        QVERIFY(QTest::qWaitFor([&] { return pixory.isNull(); }, 5000));
        // The cast gives both sides the same type, as QCOMPARE needs. The explorer page has to be
        // back where the panel was, with the launcher's button no longer checked.
        QCOMPARE(window->right_pane_stack->currentWidget(), static_cast<QWidget*>(window->right_explorer_page));
        QVERIFY(!window->btn_image_tool->isChecked());
    }
};

CVN_TEST_MAIN(TestImageStudioRuns)
#include "tst_image_studio_runs.moc"
