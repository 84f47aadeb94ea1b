// Leaving the window: the refusals while a ZIP job runs, the exit question
// (naming edited cloud copies not yet saved back), the ordered stop of every
// background job with a save-back upload cancelled first, the session
// written once, and restart through a stand-in launcher.
#include "app/wayfold_app.h"
#include "cvn/preferences.h"
#include "cvn/ui/process_status_label.h"
#include "support/fakes/fake_jobs.h"
#include "support/fakes/test_studio.h"
#include "support/fixtures/screenshot.h"
#include "support/fixtures/temp_tree.h"
#include "support/fixtures/test_main.h"
#include "support/fixtures/test_window.h"
#include "support/fixtures/virtual_display.h"
#include "support/fixtures/connection_servers.h"
#include "support/fixtures/editable_window.h"
#include "support/s3/cloud_account_server.h"
#include "storage/connections/object_writes.h"
#include "window/title_bar.h"

#include <QAction>
#include <QCryptographicHash>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QPushButton>
#include <QScreen>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <memory>

using cvn::test::LatchedJob;
using cvn::test::PromptRecord;
using cvn::test::PromptReply;
using cvn::test::TestStudios;
using cvn::test::TestWindow;
using cvn::test::WindowSetup;
using cvn::ui::Answer;

namespace {

constexpr cvn::PaneId LEFT = cvn::PaneId::Left;
constexpr cvn::PaneId RIGHT = cvn::PaneId::Right;
const QString CLOSING_STATUS = QStringLiteral("Closing Corvane… waiting for background work to finish.");
const QString SHOT_NAME = QStringLiteral("wayfold_closing_status");
constexpr int RELEASE_DELAY_MS = 300;

QByteArray read_file(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

enum class Leave { CloseButton, SystemClose, Restart };

// Bundra's test Studio, started from its welcome card, with `job` as its worker.
void hold_zip_job(TestWindow& window, TestStudios& studios, QThread& job)
{
    window->open_zip_tool();
    window->studio_hosting().welcome_page()->start_button()->click();
    studios.last(QStringLiteral("zip"))->hold_worker(&job);
}

void leave(TestWindow& window, Leave how)
{
    switch (how) {
    case Leave::CloseButton:
        window->title_bar->close_button->click();
        break;
    case Leave::SystemClose:
        window->close();
        break;
    case Leave::Restart:
        window->action_restart->trigger();
        break;
    }
}

// The screen's pixels under the window as they are now, without letting the
// event loop run: what a user sees while the window waits.
QImage grab_screen_now(QWidget& widget)
{
    const QPoint origin = widget.mapToGlobal(QPoint(0, 0));
    return widget.screen()->grabWindow(0, origin.x(), origin.y(), widget.width(), widget.height()).toImage();
}

bool is_upload_of(const cvn::test::LoggedRequest& request, std::string_view key)
{
    return request.method == "PUT" && !request.has_header("x-amz-copy-source") && request.path.ends_with(key);
}

// A save-back of an edited "notes.txt" of the window's one connection,
// running and held at its PUT by the server: its thread, once it is there.
QThread* start_held_save(TestWindow& window, cvn::test::S3TestServer& server, const QString& copy)
{
    cvn::Wayfold& wayfold = *window;
    const cvn::Location location =
        wayfold.connection_store().location(wayfold.connection_store().entries()->first());
    const cvn::ProviderFactory providers(
        cvn::cloud::AccountSettings(), {},
        cvn::ProviderFactory::builtin(cvn::cloud::AccountSettings(), &wayfold.connection_store()));
    auto factory = [providers, location] { return providers.create(location); };
    const std::unique_ptr<cvn::StorageProvider> provider = factory();
    const cvn::EditFingerprint fingerprint =
        dynamic_cast<cvn::ObjectWrites&>(*provider).edit_fingerprint(QStringLiteral("notes.txt"), {});
    const QByteArray bytes = cvn::test::EditableWindow::NOTES;
    wayfold.cloud_edits().add(
        {copy, QStringLiteral("notes.txt"), factory, fingerprint,
         QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex())});
    server.delay({.count = 100, .method = "PUT", .key = "notes.txt"}, std::chrono::seconds(5));
    if (!cvn::test::editor_save(copy, "changed"))
        return nullptr;
    wayfold.cloud_edits().poll();
    wayfold.cloud_edits().poll();
    const bool held = QTest::qWaitFor(
        [&] {
            const std::vector<cvn::test::LoggedRequest> requests = server.requests();
            return std::any_of(requests.cbegin(), requests.cend(),
                               [](const cvn::test::LoggedRequest& request) { return is_upload_of(request, "notes.txt"); });
        },
        20000);
    return held ? wayfold.cloud_edits().save_worker() : nullptr;
}

}  // namespace

Q_DECLARE_METATYPE(Leave)

class TestWayfoldShutdown : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { QGuiApplication::setQuitOnLastWindowClosed(false); }

    void a_running_zip_job_refuses_the_close_and_restart_data()
    {
        QTest::addColumn<Leave>("how");
        QTest::addColumn<QString>("refusal");
        QTest::newRow("title bar close") << Leave::CloseButton
                                         << "Wait for the background ZIP operation to finish before exiting.";
        QTest::newRow("system close") << Leave::SystemClose
                                      << "Wait for the background ZIP operation to finish before exiting.";
        QTest::newRow("restart") << Leave::Restart
                                 << "Wait for the background ZIP operation to finish before restarting.";
    }

    void a_running_zip_job_refuses_the_close_and_restart()
    {
        QFETCH(Leave, how);
        QFETCH(QString, refusal);
        LatchedJob zip_job;
        TestStudios studios;
        int launches = 0;
        WindowSetup setup;
        setup.studios = studios.factories({"zip"});
        setup.launch_detached = [&launches](const QString&, const QStringList&) {
            ++launches;
            return true;
        };
        TestWindow window(setup);
        QVERIFY(window.settle());
        window->show();
        zip_job.start();
        hold_zip_job(window, studios, zip_job);

        leave(window, how);

        QCOMPARE(window.prompts().records().size(), 1);
        const PromptRecord& box = window.prompts().records().first();
        QCOMPARE(box.kind, PromptRecord::Kind::Information);
        QCOMPARE(box.title, QStringLiteral("ZIP Operation Running"));
        QCOMPARE(box.text, refusal);
        QVERIFY(window->isVisible());
        QVERIFY(!window->shutdown_sequence().is_restarting());
        QVERIFY(!window->shutdown_sequence().exit_confirmed());
        QVERIFY(!window->shutdown_sequence().complete());
        QCOMPARE(launches, 0);
        QVERIFY(zip_job.isRunning());

        // Once the job is over, the same close asks the usual question.
        zip_job.release();
        QVERIFY(zip_job.wait(5000));
        window.prompts().script(PromptReply::answer(Answer::No));
        leave(window, how);
        QCOMPARE(window.prompts().records().size(), 2);
        QCOMPARE(window.prompts().records().last().kind, PromptRecord::Kind::Question);
        QVERIFY(window->isVisible());
        window->hide();
    }

    // A server that accepts and never answers: the exit cancels the listing
    // waiting on it, sends nothing more, and the window goes at once.
    void exit_ends_a_listing_the_server_never_answers()
    {
        cvn::test::CloudAccountServer server(cvn::test::S3Backend::own, {"alpha"});
        // Longer than the close may take, shorter than a test run may wait for.
        server.own()->delay({.count = 1000}, std::chrono::seconds(20));
        WindowSetup setup;
        setup.account = server.settings();
        const int seeded = server.own()->request_count();
        TestWindow window(setup);
        QTRY_COMPARE(server.own()->request_count(), seeded + 1);
        window->show();
        window.prompts().script(PromptReply::answer(Answer::Yes));

        QElapsedTimer clock;
        clock.start();
        window->action_exit->trigger();

        QVERIFY2(clock.elapsed() < 3000, qPrintable(QString::number(clock.elapsed())));
        QVERIFY(!window->isVisible());
        QVERIFY(window->shutdown_sequence().complete());
        for (const cvn::ListingWorker* worker : std::as_const(window->listings().workers()))
            QVERIFY(worker->isFinished());
        // No retry and no new listing after the cancel.
        QCOMPARE(server.own()->request_count(), seeded + 1);
    }

    // Exit in the Actions menu is not held back by the ZIP job: it asks, and
    // on Yes waits for the job to end before the window goes.
    void exit_from_the_menu_waits_for_the_zip_job()
    {
        LatchedJob zip_job;
        TestStudios studios;
        WindowSetup setup;
        setup.studios = studios.factories({"zip"});
        TestWindow window(setup);
        QVERIFY(window.settle());
        window->show();
        hold_zip_job(window, studios, zip_job);
        zip_job.start_and_release_after(RELEASE_DELAY_MS);
        window.prompts().script(PromptReply::answer(Answer::Yes));

        window->action_exit->trigger();

        QVERIFY2(window.prompts().problems().isEmpty(), qPrintable(window.prompts().problems().join("; ")));
        QCOMPARE(window.prompts().records().first().text, QStringLiteral("Are you sure you want to exit Corvane?"));
        QVERIFY(!window->isVisible());
        QVERIFY(zip_job.isFinished());
        QVERIFY(zip_job.completed());
    }

    void answering_no_leaves_everything_running_data()
    {
        QTest::addColumn<bool>("from_menu");
        QTest::newRow("title bar close") << false;
        QTest::newRow("Exit in the Actions menu") << true;
    }

    void answering_no_leaves_everything_running()
    {
        QFETCH(bool, from_menu);
        // What the stand-in services saw, in the order they were called.
        QStringList journal;
        WindowSetup setup;
        setup.gate = cvn::test::ListingGate::create();
        setup.wait_discovery = [&journal] { journal.append("discovery joined"); };
        TestWindow window(setup);
        QVERIFY(setup.gate->wait_until_waiting(2));
        QTimer search_timer;
        search_timer.start(60000);
        window->pane(LEFT).set_search_timer(&search_timer);
        const QByteArray preferences_before = read_file(window.preferences_path());
        window->show();
        window.prompts().script(PromptReply::answer(Answer::No));

        if (from_menu)
            window->action_exit->trigger();
        else
            window->title_bar->close_button->click();

        QVERIFY2(window.prompts().problems().isEmpty(), qPrintable(window.prompts().problems().join("; ")));
        QCOMPARE(window.prompts().records().first().default_button, QStringLiteral("No"));
        QVERIFY(window->isVisible());
        QVERIFY(!window->shutdown_sequence().exit_confirmed());
        QVERIFY(!window->shutdown_sequence().complete());
        QCOMPARE(window->listings().workers().size(), 2);
        for (const cvn::ListingWorker* worker : std::as_const(window->listings().workers()))
            QVERIFY(worker->isRunning() && !worker->isInterruptionRequested());
        QVERIFY(search_timer.isActive());
        QVERIFY(journal.isEmpty());
        QVERIFY(window->status_label->text() != CLOSING_STATUS);
        QCOMPARE(read_file(window.preferences_path()), preferences_before);
        window->hide();
    }

    // The sessions end with the window: a change seen but not yet in the
    // cloud would stay local without a word.
    void the_exit_question_names_edited_copies_not_yet_saved_back()
    {
        cvn::test::EditableWindow editable;
        TestWindow& window = editable.window();
        QVERIFY(editable.show());
        QVERIFY(editable.open(QStringLiteral("notes.txt"), Answer::Yes));
        const QString copy = editable.edited_copy();
        QVERIFY(!copy.isEmpty());
        window->show();
        window.prompts().script(PromptReply::answer(Answer::No));
        window->action_exit->trigger();
        // Opened and unchanged: nothing to warn about.
        QCOMPARE(window.prompts().records().last().text, QStringLiteral("Are you sure you want to exit Corvane?"));

        QVERIFY(cvn::test::editor_save(copy, "edited"));
        window->cloud_edits().poll();
        window.prompts().script(PromptReply::answer(Answer::No));
        window->title_bar->close_button->click();
        QCOMPARE(window.prompts().records().last().title, QStringLiteral("Confirm Exit"));
        QCOMPARE(window.prompts().records().last().text,
                 QStringLiteral("Are you sure you want to exit Corvane?\n\n"
                                "These edited cloud files have changes not yet saved to the cloud:\n"
                                "notes.txt (in %1)\n\n"
                                "Their copies stay in these folders; nothing more is uploaded once Corvane has closed.")
                     .arg(QFileInfo(copy).path()));
        QCOMPARE(window.prompts().records().last().default_button, QStringLiteral("No"));
        QVERIFY(window->isVisible());
        // A restart ends the sessions as well.
        window.prompts().script(PromptReply::answer(Answer::No));
        window->action_restart->trigger();
        QCOMPARE(window.prompts().records().last().title, QStringLiteral("Confirm Restart"));
        QVERIFY(window.prompts().records().last().text.startsWith(QStringLiteral("Restart Corvane?\n\nThese edited cloud files")));
        QVERIFY(window.prompts().records().last().text.contains(QFileInfo(copy).path()));

        window.prompts().script(PromptReply::answer(Answer::Yes));
        QVERIFY(window->close());
        // The copy stays as the user left it.
        QCOMPARE(read_file(copy), QByteArray("edited"));
        QVERIFY2(window.prompts().problems().isEmpty(), qPrintable(window.prompts().problems().join("; ")));
    }

    void the_background_work_stops_once_in_order_and_every_job_is_waited_for()
    {
        // What the stand-in services saw, in the order they were called.
        QStringList journal;
        LatchedJob zip_job;
        TestStudios studios;
        // A save-back upload held at its PUT, which the sessions' stop cancels and waits for.
        cvn::test::VendorServer vendor(QStringLiteral("s3"));
        vendor.server().put_object("photos", "notes.txt", cvn::test::EditableWindow::NOTES.toStdString());
        cvn::test::TempTree copies;
        const QString copy = copies.make_file(QStringLiteral("edit/notes.txt"), cvn::test::EditableWindow::NOTES);
        QPointer<QThread> save_back_upload;
        LatchedJob discovery_run;
        QTimer left_timer;
        QTimer right_timer;
        QList<QPointer<cvn::ListingWorker>> listings;
        // A worker already deleted has ended: the wait keeps the event loop turning.
        const auto listings_running = [&] {
            return std::any_of(listings.cbegin(), listings.cend(), [](const QPointer<cvn::ListingWorker>& worker) {
                return worker && worker->isRunning();
            });
        };
        const std::shared_ptr<cvn::test::ListingGate> gate = cvn::test::ListingGate::create();
        WindowSetup setup;
        setup.gate = gate;
        setup.studios = studios.factories({"zip"});
        cvn::ConnectionFields settings = vendor.settings();
        settings.set(QStringLiteral("access_mode"), QStringLiteral("read_write"));
        setup.connections = {{settings, vendor.keys()}};
        setup.connection_client_options = vendor.client_options();
        setup.poll_cloud_edits = false;
        setup.free_space = [](const QString&) { return qint64(1) << 50; };
        setup.wait_discovery = [&] {
            journal.append(QStringLiteral("discovery joined; timers running: %1; every job ended: %2")
                               .arg(left_timer.isActive() || right_timer.isActive())
                               .arg(!listings_running() && zip_job.isFinished()
                                    && (!save_back_upload || save_back_upload->isFinished())));
            discovery_run.wait();
        };
        TestWindow window(setup);
        QVERIFY(gate->wait_until_waiting(2));
        for (cvn::ListingWorker* worker : std::as_const(window->listings().workers()))
            listings.append(worker);
        QCOMPARE(listings.size(), 2);
        left_timer.start(60000);
        right_timer.start(60000);
        window->pane(LEFT).set_search_timer(&left_timer);
        window->pane(RIGHT).set_search_timer(&right_timer);
        window->show();
        hold_zip_job(window, studios, zip_job);
        save_back_upload = start_held_save(window, vendor.server(), copy);
        QVERIFY(save_back_upload);
        // Runs on the upload's thread as it ends, while the window waits for
        // it: nothing else of the stop may have happened yet.
        connect(
            save_back_upload, &QThread::finished, save_back_upload,
            [&] {
                journal.append(
                    QStringLiteral("save-back stopped; status: %1; timers running: %2; listings running: %3")
                        .arg(window->status_label->text())
                        .arg(left_timer.isActive() && right_timer.isActive())
                        .arg(listings_running()));
                // The listings were held until the close began; the waits
                // that follow must now see them end.
                gate->open();
            },
            Qt::DirectConnection);
        zip_job.start_and_release_after(RELEASE_DELAY_MS);
        discovery_run.start_and_release_after(RELEASE_DELAY_MS);
        window.prompts().script(PromptReply::answer(Answer::Yes));

        // Exit in the menu, since the close button is refused while the ZIP job runs.
        QElapsedTimer clock;
        clock.start();
        window->action_exit->trigger();
        // Cancelled at once, not waited out behind the held PUT.
        QVERIFY2(clock.elapsed() < 3000, qPrintable(QString::number(clock.elapsed())));
        QCOMPARE(read_file(copy), QByteArray("changed"));

        QCOMPARE(journal,
                 QStringList({QStringLiteral("save-back stopped; status: %1; timers running: 1; listings running: 1")
                                  .arg(CLOSING_STATUS),
                              QStringLiteral("discovery joined; timers running: 0; every job ended: 1")}));
        QVERIFY(!window->isVisible());
        QVERIFY(discovery_run.completed());
        QVERIFY(zip_job.completed());
        // Ended: a thread is deleted only after it has ended, and the wait
        // keeps the event loop turning, so some may be gone already.
        for (const QPointer<cvn::ListingWorker>& worker : std::as_const(listings))
            QVERIFY(!worker || worker->isFinished());

        // A second close and a direct call neither ask nor stop anything again.
        window->show();
        QVERIFY(window->close());
        window->shutdown_background_work();
        QCOMPARE(window.prompts().records().size(), 1);
        QCOMPARE(journal.size(), 2);
    }

    void an_accepted_close_writes_the_session()
    {
        cvn::test::TempTree backup;
        backup.make_folder("team-share/designs");
        cvn::test::TempTree home;
        home.make_folder("Downloads");
        const cvn::ManualLocation manual{"Home", home.path()};
        WindowSetup setup;
        setup.account = cvn::test::unreachable_account();
        setup.offline_backup_root = backup.path();
        setup.manual_locations = {manual};
        TestWindow window(setup);
        QVERIFY(window.settle());
        window->switch_location(LEFT, cvn::test::manual_id(manual));
        window->pane(LEFT).state().path = "Downloads";
        window->refresh_pane(LEFT);
        window->set_location(RIGHT, window->locations().get("cloud"));
        window->pane(RIGHT).state().path = "team-share/designs";
        window->refresh_pane(RIGHT);
        QVERIFY(window.settle());
        QVERIFY2(window->pane(RIGHT).state().location
                     == *window->location_catalogue().offline_backup_location(),
                 qPrintable(window->pane(RIGHT).state().location.id()));
        window->show();
        window->resize(1600, 900);
        QCOMPARE(window->size(), QSize(1600, 900));
        window.prompts().script(PromptReply::answer(Answer::Yes));

        QVERIFY(window->close());

        const cvn::Preferences saved(window.preferences_path());
        QCOMPARE(saved.window_maximized, false);
        QCOMPARE(saved.window_size, std::optional<QSize>(QSize(1600, 900)));
        QCOMPARE(saved.dark_mode, false);
        QCOMPARE(saved.last_panes.value(QStringLiteral("left")),
                 (cvn::PaneRecord{cvn::test::manual_id(manual), "local", home.path(), "Downloads"}));
        // The backup stood in for the cloud; the next start tries the live cloud there.
        const cvn::Location cloud = window->locations().get("cloud");
        QCOMPARE(saved.last_panes.value(QStringLiteral("right")),
                 (cvn::PaneRecord{"cloud", "cloud", cloud.root(), "team-share/designs"}));
    }

    // Nothing stops the close; the status line is the only place that says so.
    void a_failed_session_save_is_reported_and_the_close_goes_on()
    {
        TestWindow window;
        QVERIFY(window.settle());
        // The save writes this sibling first; a folder there makes it fail.
        QVERIFY(QDir().mkpath(QFileInfo(window.preferences_path()).dir().filePath(QStringLiteral("preferences.tmp"))));
        window->show();
        window.prompts().script(PromptReply::answer(Answer::Yes));

        QVERIFY(window->close());

        QVERIFY(window->shutdown_sequence().complete());
        QCOMPARE(window->status_label->text(),
                 QStringLiteral("CVN could not save display preferences. Check folder permissions."));
    }

    // The new process is handed the arguments after the program's name; the
    // session is written before it starts and not again by the close after it.
    void restart_starts_the_program_again_after_writing_the_session()
    {
        QString program;
        QStringList arguments;
        QByteArray preferences_at_launch;
        const QByteArray written_by_new_process = "{\"dark_mode\": true}";
        TestWindow* opened = nullptr;
        WindowSetup setup;
        setup.command_line = QStringList{"prog", "--x"};
        setup.launch_detached = [&](const QString& launched, const QStringList& launched_arguments) {
            program = launched;
            arguments = launched_arguments;
            preferences_at_launch = read_file(opened->preferences_path());
            QFile file(opened->preferences_path());
            return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(written_by_new_process) > 0;
        };
        TestWindow window(setup);
        opened = &window;
        QVERIFY(window.settle());
        window->show();
        window.prompts().script(PromptReply::answer(Answer::Yes));

        window->action_restart->trigger();

        QVERIFY2(window.prompts().problems().isEmpty(), qPrintable(window.prompts().problems().join("; ")));
        QCOMPARE(window.prompts().records().size(), 1);
        QCOMPARE(program, QCoreApplication::applicationFilePath());
        QCOMPARE(arguments, QStringList{"--x"});
        QVERIFY2(preferences_at_launch.contains("\"last_panes\""), preferences_at_launch.constData());
        QVERIFY(!window->isVisible());
        QVERIFY(window->shutdown_sequence().is_restarting());
        QVERIFY(window->shutdown_sequence().complete());
        QCOMPARE(read_file(window.preferences_path()), written_by_new_process);
    }

    // Closing when no new process started would leave the user with no Corvane.
    void a_restart_that_cannot_start_keeps_the_window()
    {
        WindowSetup setup;
        setup.launch_detached = [](const QString&, const QStringList&) { return false; };
        TestWindow window(setup);
        QVERIFY(window.settle());
        window->show();
        window.prompts().script(PromptReply::answer(Answer::Yes));

        window->restart_application();

        QCOMPARE(window.prompts().records().size(), 2);
        const PromptRecord& warning = window.prompts().records().last();
        QCOMPARE(warning.kind, PromptRecord::Kind::Warning);
        QCOMPARE(warning.title, QStringLiteral("Restart"));
        QCOMPARE(warning.text, QStringLiteral("Corvane could not be started again. This window stays open."));
        QVERIFY(window->isVisible());
        QVERIFY(!window->shutdown_sequence().is_restarting());
        QVERIFY(!window->shutdown_sequence().complete());

        // The close that comes later still asks and writes the session of its own time.
        window->resize(1700, 950);
        QCOMPARE(window->size(), QSize(1700, 950));
        window.prompts().script(PromptReply::answer(Answer::Yes));
        QVERIFY(window->close());
        QCOMPARE(cvn::Preferences(window.preferences_path()).window_size, std::optional<QSize>(QSize(1700, 950)));
    }

    // A picture of the window as it waits for a job at close: the closing
    // status must already be on the screen, painted without the event loop.
    void the_closing_status_is_on_screen_while_the_window_waits()
    {
        if (!cvn::test::on_x_display()) {
            QFile::remove(cvn::test::screenshot_folder() + "/" + SHOT_NAME + ".png");
            const cvn::test::ChildRun run =
                cvn::test::run_under_virtual_display("the_closing_status_is_on_screen_while_the_window_waits");
            QVERIFY2(run.ok, qPrintable(run.output));
            QVERIFY(!QImage(cvn::test::screenshot_folder() + "/" + SHOT_NAME + ".png").isNull());
            return;
        }
        cvn::prepare_application(*qApp);
        QImage shot;
        TestWindow* opened = nullptr;
        WindowSetup setup;
        setup.wait_discovery = [&] { shot = grab_screen_now(**opened); };
        TestWindow window(setup);
        opened = &window;
        QVERIFY(window.settle());
        QVERIFY(!cvn::test::save_screenshot(*window, SHOT_NAME).isNull());
        QVERIFY(window->status_label->text() != CLOSING_STATUS);
        window.prompts().script(PromptReply::answer(Answer::Yes));

        QVERIFY(window->close());

        QCOMPARE(window->status_label->text(), CLOSING_STATUS);
        QVERIFY(!shot.isNull());
        // The status line's box as it was on the screen during the wait.
        const QRect status_box(window->status_label->mapTo(&*window, QPoint(0, 0)), window->status_label->size());
        const QImage status_before = QImage(cvn::test::screenshot_folder() + "/" + SHOT_NAME + ".png").copy(status_box);
        QVERIFY(shot.copy(status_box) != status_before);
        QVERIFY(shot.save(cvn::test::screenshot_folder() + "/" + SHOT_NAME + ".png"));
    }
};

CVN_TEST_MAIN(TestWayfoldShutdown)
#include "tst_wayfold_shutdown.moc"
