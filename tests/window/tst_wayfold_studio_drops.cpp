// Drops on a Studio: what each takes, delivered from the event loop after
// the drag (a pane drag's drop after the drag has ended), cloud sources
// fetched a few at a time into one add_paths call in drop order, the "DROP"
// badge that follows the cursor, silent refusals, and nothing at all for a
// Studio closed while its drop or downloads were still on their way.
#include "cvn/ui/process_status_label.h"
#include "support/fakes/fake_jobs.h"
#include "support/fakes/test_studio.h"
#include "support/fixtures/pane_fixture.h"
#include "support/fixtures/preview_copies.h"
#include "support/fixtures/test_main.h"
#include "support/s3/cloud_account_server.h"
#include "window/studio_host/studio_drop_target.h"

#include <QCursor>
#include <QDrag>
#include <QDropEvent>
#include <QLabel>
#include <QMimeData>
#include <QPushButton>
#include <QStackedWidget>
#include <QTimer>
#include <QUrl>
#include <QWindow>

#include <chrono>
#include <functional>
#include <memory>

using namespace std::chrono_literals;
using cvn::DragPhase;
using cvn::DropSource;
using cvn::PaneId;
using cvn::StudioDownloads;
using cvn::test::CloudAccountServer;
using cvn::test::LatchedJob;
using cvn::test::PromptRecord;
using cvn::test::S3Backend;
using cvn::test::TestStudio;
using cvn::test::TestStudios;
using cvn::test::TestWindow;
using cvn::test::TwoFolders;
using cvn::test::WindowSetup;

namespace {

constexpr PaneId LEFT = PaneId::Left;

using DragStep = std::function<void(const QMimeData& mime, QObject* source)>;

// Two folder panes, the test Studios, and pane drags that run a scripted step
// in place of the system's drag loop.
class StudioDrops {
public:
    // Members are built in declaration order, so `studios` and `step` already exist when
    // with_studios() puts them into the setup that `panes` is built from.
    explicit StudioDrops(WindowSetup setup = {}) : panes(with_studios(std::move(setup), studios, step)) {}

    TestWindow& window() { return panes.window(); }
    // Shows the window and starts the Studio of `kind` from its card.
    TestStudio* start(const QString& kind)
    {
        // The Studio is asked for only once the window is exposed, because the tests map widget
        // positions to the screen and send events to the window's native handle. A null result
        // means it was never exposed, so callers check the pointer first.
        window()->show();
        if (!QTest::qWaitForWindowExposed(&*window()))
            return nullptr;
        // A kind other than "image", "zip" or "calc" opens the document tool, so a mistyped kind
        // gives no error here.
        if (kind == QLatin1String("image"))
            window()->open_image_tool();
        else if (kind == QLatin1String("zip"))
            window()->open_zip_tool();
        else if (kind == QLatin1String("calc"))
            window()->open_calc_tool();
        else
            window()->open_document_tool();
        // The click has to create the Studio before it returns, since the next line reads the
        // latest one of that kind without running the event loop.
        window()->studio_hosting().welcome_page()->start_button()->click();
        return studios.last(kind);
    }
    // Drags the rows of `names` from the pane; `during` runs while the drag does.
    bool drag_rows(PaneId pane, const QStringList& names, DragStep during)
    {
        // Fewer selected rows than names means that a row is missing, and then no drag starts.
        // Files made after the window listed its folder need a relist() first.
        if (cvn::test::select(*window(), pane, names) != names.size())
            return false;
        *step = std::move(during);
        // The scripted step runs inside this call, through the run_drag hook. It is cleared
        // afterwards because it usually holds references to the calling test's locals. The true
        // result says only that the drag was started: a check that fails inside the step leaves
        // the step, not the test function.
        window()->start_custom_drag(*window()->table(pane));
        *step = {};
        return true;
    }

    // The order of these three members matters. `panes` is built from the other two and, being
    // last, is destroyed first, so the window goes while the Studios' record and the step still
    // exist.
    TestStudios studios;
    // Shared with the run_drag hook, which is made once in the constructor. The hook looks through
    // the pointer at each drag and so sees the step that drag_rows() has just put there.
    std::shared_ptr<DragStep> step = std::make_shared<DragStep>();
    TwoFolders panes;

private:
    // Static because it runs while the object is still being built; it takes the members it needs
    // as arguments.
    static WindowSetup with_studios(WindowSetup setup, TestStudios& studios, const std::shared_ptr<DragStep>& step)
    {
        // Only the Studio factories and the drag hook are replaced. Other settings of the caller,
        // such as the account from on_account(), pass through unchanged.
        setup.studios = studios.factories();
        setup.run_drag = [step](QDrag& drag) {
            // Calling an empty std::function throws, so a drag without a step does nothing and
            // simply ends.
            if (*step)
                (*step)(*drag.mimeData(), drag.source());
        };
        return setup;
    }
};

// The URLs keep the order of `paths`, which the tests on drop order rely on.
std::unique_ptr<QMimeData> file_urls(const QStringList& paths)
{
    // Drag events hold only a pointer to their mime data, so the caller keeps the returned object
    // until the events have been handled.
    auto mime = std::make_unique<QMimeData>();
    QList<QUrl> urls;
    for (const QString& path : paths)
        urls.append(QUrl::fromLocalFile(path));
    mime->setUrls(urls);
    return mime;
}

// A drag event of `phase` at `position` in `studio`, handed to its drop
// target as the Studio's own handlers do; whether it was accepted.
bool drag_over(TestStudio& studio, DragPhase phase, const QMimeData& mime, const QObject* source,
               QPoint position = {40, 40})
{
    // The badge's timer follows the real cursor, not the event. If the two disagreed, the badge
    // would move away from the event's position or hide on the next tick.
    QCursor::setPos(studio.mapToGlobal(position));
    std::unique_ptr<QDropEvent> event;
    // The enter and move events both derive from QDropEvent, so one pointer holds all three. A
    // phase other than enter or move makes a plain drop event.
    if (phase == DragPhase::enter)
        event = std::make_unique<QDragEnterEvent>(position, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    else if (phase == DragPhase::move)
        event = std::make_unique<QDragMoveEvent>(position, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    else
        event = std::make_unique<QDropEvent>(position, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    studio.drop_target()->handle_drag(*event, phase, source);
    // Both parts must hold: an event accepted with an action other than copy counts as refused.
    return event->isAccepted() && event->dropAction() == Qt::CopyAction;
}

// A drag from another program as the system delivers it: into the window
// under the cursor, where the widget under it (any child of the Studio)
// hands it to the Studio. Enter and move, then the drop.
bool system_drop(cvn::Wayfold& window, QWidget& over, const QMimeData& mime)
{
    // The events go to the QWindow and not to `over`, so Qt itself finds the widget under the
    // position and passes the drag up through its parents. The handle exists only once the window
    // has been shown, so start() comes first.
    QWindow* handle = window.windowHandle();
    // `over` must be a descendant of `window`, as mapTo() requires. Its centre is used both for
    // the events and for the cursor.
    const QPoint at = over.mapTo(&window, over.rect().center());
    QCursor::setPos(window.mapToGlobal(at));
    QDragEnterEvent enter(at, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(handle, &enter);
    QDragMoveEvent move(at, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(handle, &move);
    // A refused move ends the attempt without a drop, as in a real drag, where a target that
    // refuses the move is not sent the drop.
    if (!move.isAccepted())
        return false;
    QDropEvent drop(at, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    // Acceptance says only that the drop was taken; the files reach the Studio on a later turn of
    // the event loop.
    QCoreApplication::sendEvent(handle, &drop);
    return drop.isAccepted();
}

// A file at the root of the left pane's folder.
DropSource local_source(const cvn::Wayfold& window, const QString& name)
{
    return DropSource(window.pane(LEFT).state().location, name, name, false);
}

DropSource cloud_source(const cvn::Wayfold& window, const QString& path)
{
    // The name is the last part of the path: "alpha/pics/c.png" gives "c.png". The path begins
    // with the bucket, which server.put() takes as a separate argument.
    return DropSource(window.locations().get(cvn::CLOUD_ID), path, path.section(u'/', -1), false);
}

// `count` images "alpha/pics/<n>.png" put on the server, as dropped cloud
// sources; each holds its own key.
QList<DropSource> cloud_images(const CloudAccountServer& server, const cvn::Wayfold& window, int count)
{
    // Numbering starts at 1, so a count of 2 gives "alpha/pics/1.png" and "alpha/pics/2.png",
    // whose contents are "pics/1.png" and "pics/2.png".
    QList<DropSource> sources;
    for (int index = 1; index <= count; ++index) {
        const QString key = QStringLiteral("pics/%1.png").arg(index);
        server.put("alpha", key, key.toUtf8());
        sources.append(cloud_source(window, "alpha/" + key));
    }
    return sources;
}

bool downloads_ended(const TestWindow& window)
{
    // Runs the event loop until the opener has no workers left, or returns false after 30 seconds.
    // With no worker running it returns true at once, so it must be called after the downloads
    // have been started.
    return QTest::qWaitFor([&] { return window->opener().workers().isEmpty(); }, 30000);
}

void run_deferred_deletes()
{
    // processEvents() called from a test does not by itself carry out deleteLater() requests made
    // at the same loop level. Sending the deferred deletes explicitly, for all objects, makes a
    // closed Studio really go away.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

WindowSetup on_account(const CloudAccountServer& server)
{
    WindowSetup setup;
    setup.account = server.settings();
    return setup;
}

QStringList box_titles(const TestWindow& window)
{
    QStringList titles;
    for (const PromptRecord& record : window.prompts().records())
        titles.append(record.title);
    return titles;
}

// Each value but `none` changes one condition of a drop that would otherwise be taken; `none` is
// the control row, which shows that the shared setup does work.
enum class Refusal { none, folder, busy, hidden, foreign_payload, calculator };

}  // namespace

// Lets the enum travel through QVariant as a test data column. The macro specialises a Qt template
// and so has to stand outside the unnamed namespace.
Q_DECLARE_METATYPE(Refusal)

class TestWayfoldStudioDrops : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Runs before each test function and each data row. The path of a preview copy depends on the
    // cloud path alone, so a copy left by an earlier test would sit exactly where a later one
    // expects its download.
    void init() { QVERIFY(cvn::test::remove_preview_copies()); }

    void a_pane_drag_is_delivered_once_the_drag_has_ended()
    {
        StudioDrops drops;
        drops.panes.left.make_file("a.png", "a");
        drops.panes.left.make_file("b.jpg", "b");
        // drag_rows() selects rows in the table, so the new files must be listed before the drag.
        QVERIFY(drops.panes.relist());
        TestStudio* pixory = drops.start("image");
        QVERIFY(pixory);
        QVERIFY(drops.drag_rows(LEFT, {"a.png", "b.jpg"}, [&](const QMimeData& mime, QObject* source) {
            QVERIFY(drag_over(*pixory, DragPhase::enter, mime, source));
            QVERIFY(pixory->drop_target()->badge()->isVisible());
            QVERIFY(drag_over(*pixory, DragPhase::drop, mime, source));
            QVERIFY(!pixory->drop_target()->badge()->isVisible());
            // Nothing arrives inside the drag, not even on a later turn of its loop.
            QVERIFY(drops.window()->pane_drag_drop().has_pending_pane_drop());
            QCoreApplication::processEvents();
            QCOMPARE(pixory->add_paths_calls(), 0);
        }));
        // The drag is over, yet the count is still zero: the end of the drag only queues the
        // delivery, and the next turn of the event loop makes it. Both files then come in one
        // batch.
        QCOMPARE(pixory->add_paths_calls(), 0);
        QCoreApplication::processEvents();
        QCOMPARE(pixory->add_paths_batches(),
                 (QList<QStringList>{{drops.panes.left.path("a.png"), drops.panes.left.path("b.jpg")}}));
        QVERIFY(drops.window().prompts().records().isEmpty());
    }

    void files_from_another_program_arrive_on_the_next_turn_of_the_event_loop()
    {
        StudioDrops drops;
        const QString first = drops.panes.right.make_file("scans/one.png");
        const QString second = drops.panes.right.make_file("scans/two.webp");
        TestStudio* pixory = drops.start("image");
        QVERIFY(pixory);
        // The files are given in reverse of their name order, so the comparison below would fail
        // if the batch were sorted on its way.
        const std::unique_ptr<QMimeData> mime = file_urls({second, first});

        // Dropped over a child of the Studio, which hands every drag to it.
        auto* list = pixory->findChild<QListWidget*>();
        // An item view receives its drags on the viewport, so that is the child used here.
        QVERIFY(system_drop(*drops.window(), *list->viewport(), *mime));
        QCOMPARE(pixory->add_paths_calls(), 0);
        QCoreApplication::processEvents();
        QCOMPARE(pixory->add_paths_batches(), (QList<QStringList>{{second, first}}));
    }

    void files_from_another_program_reach_bundra_from_the_drop_location()
    {
        StudioDrops drops;
        const QString folder = drops.panes.right.make_folder("albums");
        const QString archive = drops.panes.right.make_file("old.zip");
        TestStudio* bundra = drops.start("zip");
        QVERIFY(bundra);
        const std::unique_ptr<QMimeData> mime = file_urls({folder, archive});
        QVERIFY(system_drop(*drops.window(), *bundra, *mime));
        // Unlike the image Studio, which gets plain paths, the zip Studio gets DropSource items,
        // with folders told apart from files.
        QCoreApplication::processEvents();
        QCOMPARE(bundra->drop_source_batches().size(), 1);
        const QList<DropSource>& sources = bundra->drop_source_batches().first();
        QCOMPARE(sources.size(), 2);
        // Files from another program belong to no pane, so they get a location of their own rooted
        // at "/". The absolute path of each file can then be expressed under that one root.
        QCOMPARE(sources[0].location().id(), QStringLiteral("drop:/"));
        QCOMPARE(sources[0].location().root(), QStringLiteral("/"));
        QCOMPARE(sources[0].local_path(), folder);
        QVERIFY(sources[0].is_dir());
        QCOMPARE(sources[1].local_path(), archive);
        QVERIFY(!sources[1].is_dir());
    }

    void named_connection_sources_on_zip_are_refused_with_a_box()
    {
        StudioDrops drops;
        drops.panes.left.make_file("a.txt");
        drops.panes.left.make_folder("docs");
        TestStudio* bundra = drops.start("zip");
        QVERIFY(bundra);
        const cvn::Location connection("connection:6f1c2d", "Backups", "cloud", "6f1c2d");
        // One named-connection source is paired with an ordinary local file, to show that the
        // refusal covers the whole batch: a.txt does not go through by itself either.
        const QList<DropSource> named{DropSource(connection, "bucket/a.zip", "a.zip", false),
                                      local_source(*drops.window(), "a.txt")};
        // Called directly, without a drag, so the box is recorded by the time the call returns and
        // no events need to be processed.
        drops.window()->add_dropped_studio_sources(bundra, named);
        QCOMPARE(drops.window().prompts().records().size(), 1);
        const PromptRecord& box = drops.window().prompts().records().first();
        QCOMPARE(box.kind, PromptRecord::Kind::Information);
        QCOMPARE(box.title, QStringLiteral("Cloud connection"));
        QCOMPARE(box.text, QStringLiteral("Download these files first, then add the local copies to ZIP Studio."));
        QVERIFY(bundra->drop_source_batches().isEmpty());

        // Local and built-in cloud items, folders too, go to it as they are.
        const QList<DropSource> mixed{DropSource(drops.window()->pane(LEFT).state().location, "docs", "docs", true),
                                      cloud_source(*drops.window(), "alpha/x.zip")};
        drops.window()->add_dropped_studio_sources(bundra, mixed);
        QCOMPARE(bundra->drop_source_batches(), QList<QList<DropSource>>{mixed});
        // Still the one box from the first call, and no worker was started: the zip Studio takes
        // cloud items undownloaded, where the image Studio has them fetched first.
        QCOMPARE(drops.window().prompts().records().size(), 1);
        QVERIFY(drops.window()->opener().workers().isEmpty());
    }

    void refusals_are_silent_data()
    {
        QTest::addColumn<Refusal>("refusal");
        QTest::newRow("taken by a shown, idle Pixory") << Refusal::none;
        QTest::newRow("a folder") << Refusal::folder;
        QTest::newRow("a busy Studio") << Refusal::busy;
        QTest::newRow("a hidden Studio") << Refusal::hidden;
        QTest::newRow("a payload from no table of this window") << Refusal::foreign_payload;
        QTest::newRow("the calculator") << Refusal::calculator;
    }

    void refusals_are_silent()
    {
        QFETCH(Refusal, refusal);
        StudioDrops drops;
        drops.panes.left.make_file("a.png");
        drops.panes.left.make_folder("photos");
        QVERIFY(drops.panes.relist());
        TestStudio* studio = drops.start(refusal == Refusal::calculator ? "calc" : "image");
        QVERIFY(studio);
        // Declared for all rows because release() and wait() at the end run in each of them, also
        // where the job was never started.
        LatchedJob job;
        if (refusal == Refusal::busy) {
            studio->hold_worker(&job);
            job.start();
        }
        if (refusal == Refusal::hidden)
            drops.window()->close_active_studio();
        // Read after the setup, so that the comparison at the end sees only what the drop itself
        // changed.
        const QString status = drops.window()->status_label->text();
        const bool taken = refusal == Refusal::none;
        QObject stranger;
        QVERIFY(drops.drag_rows(LEFT, {refusal == Refusal::folder ? "photos" : "a.png"},
                                [&](const QMimeData& mime, QObject* source) {
                                    // The mime data stays the same and only the source object
                                    // differs, so this row shows that the pane payload alone is
                                    // not enough.
                                    QObject* from = refusal == Refusal::foreign_payload ? &stranger : source;
                                    QCOMPARE(drag_over(*studio, DragPhase::enter, mime, from), taken);
                                    QCOMPARE(drag_over(*studio, DragPhase::move, mime, from), taken);
                                    // Checked before the drop is sent, because a drop that is
                                    // taken hides the badge as well.
                                    QCOMPARE(studio->drop_target()->badge()->isVisible(), taken);
                                    QCOMPARE(drag_over(*studio, DragPhase::drop, mime, from), taken);
                                    QCOMPARE(drops.window()->pane_drag_drop().has_pending_pane_drop(), taken);
                                }));
        QCoreApplication::processEvents();
        // A refused drop must leave no batch at all; an empty batch would fail this comparison
        // too.
        QCOMPARE(studio->add_paths_batches(),
                 taken ? QList<QStringList>{{drops.panes.left.path("a.png")}} : QList<QStringList>{});
        QVERIFY(drops.window().prompts().records().isEmpty());
        QCOMPARE(drops.window()->status_label->text(), status);
        job.release();
        QVERIFY(job.wait(5000));
    }

    void the_badge_follows_the_cursor_inside_the_studio()
    {
        StudioDrops drops;
        const QString file = drops.panes.left.make_file("a.png");
        TestStudio* pixory = drops.start("image");
        QVERIFY(pixory);
        const cvn::StudioDropTarget& target = *pixory->drop_target();
        QLabel* badge = target.badge();
        QCOMPARE(badge->text(), QStringLiteral("DROP"));
        // When the badge is held in a corner it can lie under the cursor. It must not become the
        // target of the drag there, or the Studio would stop receiving it.
        QVERIFY(badge->testAttribute(Qt::WA_TransparentForMouseEvents));
        QVERIFY(!badge->acceptDrops());
        const std::unique_ptr<QMimeData> mime = file_urls({file});

        // A null source stands for a drag from another program; the badge is shown for those as
        // well as for pane drags.
        QVERIFY(drag_over(*pixory, DragPhase::enter, *mime, nullptr, {100, 60}));
        QVERIFY(badge->isVisible());
        // The badge sits 18 pixels right of and below the cursor: (100, 60) gives (118, 78), and
        // (10, 10) further down gives (28, 28).
        QCOMPARE(badge->pos(), QPoint(118, 78));
        QVERIFY(target.follow().isActive());
        QCOMPARE(target.follow().interval(), 30);

        // The timer moves it with the cursor, kept inside the Studio.
        QCursor::setPos(pixory->mapToGlobal(QPoint(pixory->width() - 3, pixory->height() - 3)));
        QTRY_COMPARE(badge->pos(), QPoint(pixory->width() - badge->width(), pixory->height() - badge->height()));
        // Outside the Studio it hides.
        QCursor::setPos(pixory->mapToGlobal(QPoint(-20, 10)));
        QTRY_VERIFY(!badge->isVisible());

        // As the system delivers it: into the window, then out of it.
        QWindow* handle = drops.window()->windowHandle();
        const QPoint at = pixory->mapTo(&*drops.window(), QPoint(10, 10));
        QCursor::setPos(drops.window()->mapToGlobal(at));
        QDragEnterEvent enter(at, Qt::CopyAction, mime.get(), Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(handle, &enter);
        // Compared at once, without waiting for a tick: the enter event itself must place the
        // badge and show it again after it was hidden.
        QCOMPARE(badge->pos(), QPoint(28, 28));
        QVERIFY(badge->isVisible());
        QDragLeaveEvent leave;
        QCoreApplication::sendEvent(handle, &leave);
        QVERIFY(!badge->isVisible());
        QVERIFY(!target.follow().isActive());
    }

    void the_end_of_a_pane_drag_hides_every_badge()
    {
        StudioDrops drops;
        drops.panes.left.make_file("a.png");
        QVERIFY(drops.panes.relist());
        TestStudio* pixory = drops.start("image");
        QVERIFY(pixory);
        QVERIFY(drops.drag_rows(LEFT, {"a.png"}, [&](const QMimeData& mime, QObject* source) {
            // The drag ends after this move with neither a leave nor a drop, so the Studio gets no
            // event that would hide the badge. A move without an earlier enter is enough to show
            // it.
            QVERIFY(drag_over(*pixory, DragPhase::move, mime, source));
            QVERIFY(pixory->drop_target()->badge()->isVisible());
        }));
        QVERIFY(!pixory->drop_target()->badge()->isVisible());
        QVERIFY(!pixory->drop_target()->follow().isActive());
        QCoreApplication::processEvents();
        QCOMPARE(pixory->add_paths_calls(), 0);
    }

    void local_and_cloud_images_arrive_in_one_call_in_drop_order()
    {
        // The server is declared before the window's fixture in each cloud test, so it is
        // destroyed after it and outlives the downloads.
        const CloudAccountServer server(S3Backend::s3rver, {"alpha"});
        server.put("alpha", "pics/c.png", "cloud image");
        StudioDrops drops(on_account(server));
        drops.panes.left.make_file("a.png");
        drops.panes.left.make_file("b.png");
        TestStudio* pixory = drops.start("image");
        QVERIFY(pixory);
        cvn::Wayfold& window = *drops.window();

        // The cloud file stands between two local ones, so appending it once its download is done
        // would give the wrong order.
        window.add_dropped_studio_sources(pixory, {local_source(window, "a.png"),
                                                   cloud_source(window, "alpha/pics/c.png"),
                                                   local_source(window, "b.png")});
        // The local files are ready already but wait for the cloud copy, because the drop arrives
        // as one call.
        QCOMPARE(pixory->add_paths_calls(), 0);
        QVERIFY(downloads_ended(drops.window()));
        const QString copy = cvn::test::preview_copy_path("alpha/pics/c.png");
        QCOMPARE(pixory->add_paths_batches(),
                 (QList<QStringList>{{drops.panes.left.path("a.png"), copy, drops.panes.left.path("b.png")}}));
        QCOMPARE(cvn::test::file_bytes(copy), QByteArray("cloud image"));
        QVERIFY(drops.window().prompts().records().isEmpty());
    }

    // Eight cloud files: four download at a time, one fails on the server,
    // one loses its connection on every try; the rest arrive in one call.
    void many_cloud_sources_download_a_few_at_a_time_and_failures_are_told()
    {
        const CloudAccountServer server(S3Backend::own, {"alpha"});
        QList<DropSource> sources;
        StudioDrops drops(on_account(server));
        drops.panes.left.make_file("local.png");
        cvn::Wayfold& window = *drops.window();
        sources.append(local_source(window, "local.png"));
        // The images are put on the server before the delay and failures are set, so seeding is
        // neither slowed nor refused.
        sources.append(cloud_images(server, window, 8));
        server.own()->delay({.count = 1000}, 200ms);
        // The count is far above one, so that further tries for the same key meet the same answer.
        server.own()->fail({.count = 100, .key = "pics/3.png"}, 403, "AccessDenied", "Access Denied");
        server.own()->drop_connection({.count = 100, .method = "GET", .key = "pics/6.png"});
        TestStudio* pixory = drops.start("image");
        QVERIFY(pixory);

        window.add_dropped_studio_sources(pixory, sources);
        // Local files take no download slot: nine sources were dropped, but running and waiting
        // together make eight. The first downloads start within the call itself.
        QCOMPARE(window.studio_hosting().downloads().running(), StudioDownloads::MAX_RUNNING);
        QCOMPARE(window.studio_hosting().downloads().waiting(), 8 - StudioDownloads::MAX_RUNNING);
        int most_running = 0;
        QTimer watch;
        // Samples the opener's worker list every 5 ms, which is short against the 200 ms delay, so
        // the full set of workers is seen. It counts the workers themselves and not the queue's
        // own figure.
        connect(&watch, &QTimer::timeout, this,
                [&] { most_running = std::max<int>(most_running, int(window.opener().workers().size())); });
        watch.start(5);
        QVERIFY(downloads_ended(drops.window()));
        watch.stop();
        // Equality checks both sides: the limit was reached, and no sample went above it.
        QCOMPARE(most_running, StudioDownloads::MAX_RUNNING);

        QStringList expected{drops.panes.left.path("local.png")};
        // Images 3 and 6 failed and are left out without a gap; the others keep their drop order
        // whichever finished first. Each failure gives one warning box of its own.
        for (const int index : {1, 2, 4, 5, 7, 8})
            expected.append(cvn::test::preview_copy_path(QStringLiteral("alpha/pics/%1.png").arg(index)));
        QCOMPARE(pixory->add_paths_batches(), QList<QStringList>{expected});
        QCOMPARE(box_titles(drops.window()), (QStringList{"Source download", "Source download"}));
        for (const PromptRecord& box : drops.window().prompts().records())
            QCOMPARE(box.kind, PromptRecord::Kind::Warning);
        QVERIFY2(drops.window().prompts().records().first().text.contains("AccessDenied"),
                 qPrintable(drops.window().prompts().records().first().text));
    }

    void a_studio_closed_while_its_downloads_run_receives_nothing()
    {
        const CloudAccountServer server(S3Backend::own, {"alpha"});
        StudioDrops drops(on_account(server));
        cvn::Wayfold& window = *drops.window();
        const QList<DropSource> sources = cloud_images(server, window, 6);
        // Seeding also makes requests, so the count so far is subtracted below.
        const int seeded = server.own()->request_count();
        // One second is much longer than the 100 ms wait before the Studio is closed, so the first
        // downloads are still running at that point.
        server.own()->delay({.count = 1000}, 1s);
        const QPointer<TestStudio> pixory = drops.start("image");
        QVERIFY(pixory);

        window.add_dropped_studio_sources(pixory, sources);
        // A job of its own keeps the closed Studio alive for a while.
        LatchedJob own_job;
        // With the Studio still alive, a late delivery would have an object to reach, and the zero
        // count below can be read from it.
        pixory->hold_save_worker(&own_job);
        own_job.start();
        QTest::qWait(100);
        pixory->request_close();
        // Closing empties the queue at once; otherwise the end of a cancelled download would let a
        // waiting one start.
        QCOMPARE(window.studio_hosting().downloads().waiting(), 0);
        QVERIFY(downloads_ended(drops.window()));
        // Gives a delivery queued by the last worker's end time to arrive before the count is
        // read.
        QTest::qWait(50);
        QVERIFY(pixory);
        QCOMPARE(pixory->add_paths_calls(), 0);
        // The running four were cancelled; the waiting two never asked the server anything.
        QVERIFY(server.own()->request_count() - seeded <= StudioDownloads::MAX_RUNNING);
        QVERIFY(drops.window().prompts().records().isEmpty());
        own_job.release();
        // QTRY_VERIFY runs the event loop and the deferred deletes while it waits, so
        // run_deferred_deletes() is not needed here.
        QTRY_VERIFY(!pixory);
    }

    void leaving_the_window_starts_no_waiting_download_and_tells_nothing()
    {
        const CloudAccountServer server(S3Backend::own, {"alpha"});
        StudioDrops drops(on_account(server));
        cvn::Wayfold& window = *drops.window();
        const QList<DropSource> sources = cloud_images(server, window, 6);
        const int seeded = server.own()->request_count();
        server.own()->delay({.count = 1000}, 1s);
        TestStudio* pixory = drops.start("image");
        QVERIFY(pixory);
        window.add_dropped_studio_sources(pixory, sources);
        QTest::qWait(100);

        window.shutdown_background_work();
        // A single pass of the event loop and no wait: shutdown must itself have ended the workers
        // and emptied the list of running downloads. The Studio stays open here, so closing it is
        // not what holds the files back.
        QCoreApplication::processEvents();
        QCOMPARE(window.studio_hosting().downloads().running(), 0);
        QVERIFY(window.opener().workers().isEmpty());
        QVERIFY(server.own()->request_count() - seeded <= StudioDownloads::MAX_RUNNING);
        // The cancelled downloads' "Download cancelled." reaches no box.
        QCOMPARE(pixory->add_paths_calls(), 0);
        QVERIFY(drops.window().prompts().records().isEmpty());
    }

    void a_drop_on_its_way_to_a_closed_studio_delivers_nothing()
    {
        StudioDrops drops;
        drops.panes.left.make_file("a.png");
        QVERIFY(drops.panes.relist());
        // A QPointer turns null when its Studio is destroyed, which the checks below rely on; it
        // is not const because the second half reuses it.
        QPointer<TestStudio> pixory = drops.start("image");
        QVERIFY(pixory);
        // Held back until the pane drag ends, and closed before it does.
        QVERIFY(drops.drag_rows(LEFT, {"a.png"}, [&](const QMimeData& mime, QObject* source) {
            QVERIFY(drag_over(*pixory, DragPhase::drop, mime, source));
            // The drop was accepted and is pending, so the end of the drag meets a delivery whose
            // Studio has already been closed.
            pixory->request_close();
        }));
        QCoreApplication::processEvents();
        run_deferred_deletes();
        QVERIFY(!pixory);

        // Waiting for the next turn of the event loop, closed before it comes.
        pixory = drops.start("image");
        QVERIFY(pixory);
        const std::unique_ptr<QMimeData> mime = file_urls({drops.panes.left.path("a.png")});
        // With a null source the drop is not held for the end of a pane drag, so this half covers
        // the other way a delivery can be pending.
        QVERIFY(drag_over(*pixory, DragPhase::drop, *mime, nullptr));
        pixory->request_close();
        QCoreApplication::processEvents();
        // The Studio may or may not be gone at this point; if it still exists, it must have
        // received nothing. The deferred deletes after it settle the matter.
        QVERIFY(!pixory || pixory->add_paths_calls() == 0);
        run_deferred_deletes();
        QVERIFY(!pixory);
        QVERIFY(drops.window().prompts().records().isEmpty());
    }
};

// The class with Q_OBJECT is declared in this source file and not in a header, so its generated
// moc code is included after it.
CVN_TEST_MAIN(TestWayfoldStudioDrops)
#include "tst_wayfold_studio_drops.moc"
