// The right pane as the Studio host: welcome cards, test Studios built once,
// hidden and shown again, closed or refusing to close, Bundra's job going on
// in the background, and the threads of every Studio at exit.
#include "cvn/ui/explorer_pane_frame.h"
#include "cvn/ui/process_status_label.h"
#include "cvn/ui/studio_tool_button.h"
#include "support/fakes/fake_jobs.h"
#include "support/fakes/test_studio.h"
#include "support/fixtures/test_main.h"
#include "support/fixtures/test_window.h"
#include "window/studio_host/studio_welcome_page.h"

#include <QLabel>
#include <QPushButton>
#include <QStackedWidget>

using cvn::StudioPanel;
using cvn::StudioWelcomePage;
using cvn::test::LatchedJob;
using cvn::test::TestStudio;
using cvn::test::TestStudios;
using cvn::test::TestWindow;
using cvn::test::WindowSetup;

namespace {

// Compared with the whole status text, so any change of wording in the window has to be made here
// too.
const QString ZIP_IN_BACKGROUND =
    QStringLiteral("ZIP operation is continuing in the background — click ZIP to view progress");
const QString CONVERT = QStringLiteral("convert");
const QString IMAGE = QStringLiteral("image");
const QString ZIP = QStringLiteral("zip");

QList<cvn::ui::StudioToolButton*> launchers(const cvn::Wayfold& window)
{
    return {window.btn_document_tool, window.btn_image_tool, window.btn_edit_tool, window.btn_archive_tool,
            window.btn_calc_tool};
}

// An unknown or empty kind gives nullptr. launcher_rule_broken() relies on this: on the file page
// the kind is empty, no launcher equals nullptr, and so each one must be unchecked.
cvn::ui::StudioToolButton* launcher_of(const cvn::Wayfold& window, const QString& kind)
{
    const QMap<QString, cvn::ui::StudioToolButton*> by_kind{
        {"convert", window.btn_document_tool}, {"image", window.btn_image_tool}, {"edit", window.btn_edit_tool},
        {"zip", window.btn_archive_tool},      {"calc", window.btn_calc_tool}};
    return by_kind.value(kind);
}

// The launcher rule: on the file page none is checked; on a card or a Studio
// exactly that kind's launcher is.
QString launcher_rule_broken(const cvn::Wayfold& window)
{
    // Returns an empty string while the rule holds, otherwise a message about the first thing that
    // breaks it.
    QWidget* current = window.right_pane_stack->currentWidget();
    const QString kind = current == window.right_explorer_page ? QString() : current->property("studioKind").toString();
    // A page without a kind is reported by itself; otherwise its empty kind would be treated like
    // the file page and pass when no launcher is checked.
    if (current != window.right_explorer_page && kind.isEmpty())
        return QStringLiteral("the current page has no kind");
    for (const cvn::ui::StudioToolButton* launcher : launchers(window)) {
        // One comparison covers both halves of the rule. On a "zip" page btn_archive_tool must be
        // checked and the other four must not be.
        if (launcher->isChecked() != (launcher == launcher_of(window, kind)))
            return QStringLiteral("%1 is %2").arg(launcher->text(), launcher->isChecked() ? "checked" : "unchecked");
    }
    return {};
}

// A macro, so that a failure returns from the test itself and is reported at the test's own line.
// The rule is evaluated once for the verdict and again for the message, so it must not change the
// window.
#define VERIFY_LAUNCHER_RULE(window) \
    QVERIFY2(launcher_rule_broken(*window).isEmpty(), qPrintable(launcher_rule_broken(*window)))

// The tool's card as its public opener shows it.
void show_card(TestWindow& window, const QString& kind, const QStringList& paths = {})
{
    // The "zip" and "calc" openers take no files, so paths given for these kinds are dropped. Any
    // kind not named here ends up at the calculator.
    if (kind == "convert")
        window->open_document_tool(paths);
    else if (kind == "image")
        window->open_image_tool(paths);
    else if (kind == "edit")
        window->open_pdf_edit_tool(paths);
    else if (kind == "zip")
        window->open_zip_tool();
    else
        window->open_calc_tool();
}

// Goes the way a user does, through the card and its start button. The result is the Studio of
// that kind built last, so when one is already open the same pointer comes back, and tests compare
// it to prove that nothing new was built. The kind must have a factory in the setup, because
// without one there is no card to click.
TestStudio* start(TestWindow& window, TestStudios& studios, const QString& kind, const QStringList& paths = {})
{
    show_card(window, kind, paths);
    window->studio_hosting().welcome_page()->start_button()->click();
    return studios.last(kind);
}

// Objects given to deleteLater() are destroyed only when their DeferredDelete event is delivered,
// and processEvents() called straight from a test does not do that. The null receiver delivers the
// event to every waiting object of this thread.
void run_deferred_deletes()
{
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// Counts by object name instead of asking the host, so a card the host has forgotten but left on
// the stack is found as well.
int cards_on_stack(const cvn::Wayfold& window)
{
    int cards = 0;
    for (int index = 0; index < window.right_pane_stack->count(); ++index)
        cards += window.right_pane_stack->widget(index)->objectName() == "StudioWelcomePage" ? 1 : 0;
    return cards;
}

// The factories belong to the caller's studios, which is later asked what was built. Each test
// therefore declares it before the window, so that the window is destroyed first.
WindowSetup with_studios(TestStudios& studios)
{
    WindowSetup setup;
    setup.studios = studios.factories();
    return setup;
}

enum class HideBy { AnotherStudio, CloseActiveStudio, BackgroundRequest };

}  // namespace

// Makes the enum usable as a QTest column and in QFETCH. The macro specialises a Qt template, so
// it has to stand at global scope, after the unnamed namespace is closed.
Q_DECLARE_METATYPE(HideBy)

class TestWayfoldStudios : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void a_launcher_is_enabled_only_when_its_studio_is_given()
    {
        TestStudios studios;
        WindowSetup setup;
        // Only the image tool gets a factory, so exactly one of the five launchers may be enabled.
        setup.studios = studios.factories({IMAGE});
        TestWindow window(setup);
        for (const cvn::ui::StudioToolButton* launcher : launchers(*window))
            QCOMPARE(launcher->isEnabled(), launcher == window->btn_image_tool);
        // A hand-off to a tool not in the build shows nothing.
        window->open_document_tool({"/tmp/a.docx"});
        // The host is asked directly as well as through the window's opener, because a check in
        // the opener alone would still let this call through. After both, there must be no card,
        // no change of page and no Studio.
        window->studio_hosting().open_studio("convert", {"/tmp/a.docx"});
        QVERIFY(!window->studio_hosting().welcome_page());
        QCOMPARE(window->right_pane_stack->currentWidget(), window->right_explorer_page);
        QVERIFY(studios.built(CONVERT).isEmpty());
    }

    void a_launcher_shows_its_tools_welcome_card_data()
    {
        // Column names and types must match the QFETCH lines of the slot without "_data", which
        // runs once for each row.
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("tool");
        QTest::addColumn<QString>("subtitle");
        QTest::addColumn<QString>("description");
        QTest::newRow("Shiftly") << "convert" << "Shiftly" << "Convert to PDF"
                                 << "Convert supported documents and images to PDF. Open existing PDFs in Folivo to "
                                    "edit pages or fill and sign.";
        QTest::newRow("Pixory") << "image" << "Pixory" << "Image Tools"
                                << "Resize and convert images while previewing the new dimensions before processing.";
        QTest::newRow("Folivo") << "edit" << "Folivo" << "PDF Pages & Fill/Sign"
                                << "Arrange PDF pages, fill forms and add visual signatures. Save your work as a new "
                                   "PDF.";
        QTest::newRow("Bundra") << "zip" << "Bundra" << "Archive Tools"
                                << "Create ZIP archives from selected files and folders, or extract ZIP files to a "
                                   "chosen folder.";
        QTest::newRow("Tallyo") << "calc" << "Tallyo" << "Calculator, Dates, Time & Currency"
                                << "Calculate safely, compare dates and times, estimate file transfers, and convert "
                                   "using attributed ECB daily reference rates.";
    }

    void a_launcher_shows_its_tools_welcome_card()
    {
        QFETCH(QString, kind);
        QFETCH(QString, tool);
        QFETCH(QString, subtitle);
        QFETCH(QString, description);
        TestStudios studios;
        TestWindow window(with_studios(studios));

        launcher_of(*window, kind)->click();

        StudioWelcomePage* page = window->studio_hosting().welcome_page();
        QVERIFY(page);
        QCOMPARE(window->right_pane_stack->currentWidget(), page);
        QCOMPARE(page->property("studioKind").toString(), kind);
        QCOMPARE(page->tool_name(), tool);
        const auto* card = page->findChild<QWidget*>("StudioWelcomeCard");
        QVERIFY(card);
        // Equal minimum and maximum sizes pin the card, so the layout of the pane can neither
        // stretch nor squeeze it.
        QCOMPARE(card->minimumSize(), QSize(620, 540));
        QCOMPARE(card->maximumSize(), QSize(620, 540));
        // Styles are normally applied when a widget is first shown. Polishing forces that now, so
        // the pixel sizes below are those of the styled font and not of the default one.
        page->ensurePolished();
        auto* text = page->findChild<QLabel*>("WelcomeDescription");
        text->ensurePolished();
        QCOMPARE(text->text(), description);
        QCOMPARE(text->font().pixelSize(), 16);
        QCOMPARE(text->height(), 54);
        QVERIFY(text->wordWrap());
        QVERIFY(page->findChild<QWidget*>("WelcomeBrandingHeader"));
        auto* title = page->findChild<QLabel*>("WelcomeTitle");
        title->ensurePolished();
        // Name and subtitle share one label, separated by a line break, as in "Pixory" above
        // "Image Tools".
        QCOMPARE(title->text(), tool + "\n" + subtitle);
        QCOMPARE(title->font().pixelSize(), 23);
        QCOMPARE(page->start_button()->text(), QStringLiteral("OK — Start Using"));
        QCOMPARE(page->start_button()->objectName(), QStringLiteral("WelcomeStartButton"));
        QCOMPARE(page->start_button()->size(), QSize(260, 44));
        QCOMPARE(page->close_button()->text(), QStringLiteral("CLOSE"));
        QCOMPARE(page->close_button()->objectName(), QStringLiteral("WelcomeCloseButton"));
        QCOMPARE(page->close_button()->size(), QSize(140, 44));
        QCOMPARE(page->close_button()->toolTip(),
                 QStringLiteral("Close this welcome screen and return to the file pane."));
        // The launcher is already checked while only the card is up, before any Studio of its kind
        // exists.
        VERIFY_LAUNCHER_RULE(window);
        // The card builds nothing: only its start button does.
        QVERIFY(studios.built(kind).isEmpty());
        QVERIFY(!window->active_studio_window());
    }

    void a_second_card_replaces_the_first_and_close_drops_its_files()
    {
        TestStudios studios;
        TestWindow window(with_studios(studios));
        window->open_document_tool({"/tmp/a.docx"});
        // A QPointer turns null when its object is destroyed, so the check below proves that the
        // first card was deleted and not merely taken off the stack.
        const QPointer<StudioWelcomePage> first = window->studio_hosting().welcome_page();

        window->open_image_tool({"/tmp/b.png"});
        // Without this a replaced card that is waiting for its deferred deletion would still be
        // alive, and the check of the old pointer would fail.
        run_deferred_deletes();

        QVERIFY(!first);
        QCOMPARE(cards_on_stack(*window), 1);
        QCOMPARE(window->studio_hosting().welcome_page()->tool_name(), QStringLiteral("Pixory"));
        VERIFY_LAUNCHER_RULE(window);

        window->studio_hosting().welcome_page()->close_button()->click();
        run_deferred_deletes();
        QCOMPARE(window->right_pane_stack->currentWidget(), window->right_explorer_page);
        QVERIFY(!window->studio_hosting().welcome_page());
        QCOMPARE(cards_on_stack(*window), 0);
        VERIFY_LAUNCHER_RULE(window);
        QVERIFY(studios.built(IMAGE).isEmpty());

        // The files of the closed card went with it.
        TestStudio* image = start(window, studios, IMAGE);
        QVERIFY(image->paths().isEmpty());
        run_deferred_deletes();
        // The start button must take its card off the stack too, not only the close button.
        QCOMPARE(cards_on_stack(*window), 0);
    }

    void close_on_a_card_over_a_studio_keeps_the_studio_active()
    {
        TestStudios studios;
        TestWindow window(with_studios(studios));
        TestStudio* shiftly = start(window, studios, CONVERT, {"/tmp/a.docx"});
        QCOMPARE(shiftly->paths(), QStringList{"/tmp/a.docx"});
        // The first files reach the Studio when it is built, so no add_paths call may be counted
        // for them.
        QCOMPARE(shiftly->add_paths_calls(), 0);

        // The launcher of a running Studio brings up a card over it instead of going straight back
        // to the Studio.
        window->btn_document_tool->click();
        VERIFY_LAUNCHER_RULE(window);
        window->studio_hosting().welcome_page()->close_button()->click();

        // Closing the card leads to the file page and not to the Studio beneath. The Studio
        // nevertheless remains the active one: being active and being on show are separate things
        // in the host.
        QCOMPARE(window->right_pane_stack->currentWidget(), window->right_explorer_page);
        VERIFY_LAUNCHER_RULE(window);
        QCOMPARE(window->active_studio_window(), shiftly);
        QCOMPARE(window->studio_hosting().studio_of("convert"), shiftly);

        // Starting the same kind again reuses the open Studio and appends the new file to its
        // list, so "/tmp/a.docx" is followed by "/tmp/b.pdf" and only one Studio has been built.
        QCOMPARE(start(window, studios, CONVERT, {"/tmp/b.pdf"}), shiftly);
        QCOMPARE(studios.built(CONVERT).size(), 1);
        QCOMPARE(window->right_pane_stack->currentWidget(), shiftly);
        QCOMPARE(shiftly->paths(), QStringList({"/tmp/a.docx", "/tmp/b.pdf"}));
        VERIFY_LAUNCHER_RULE(window);
    }

    void switching_hides_a_studio_and_only_its_accepted_close_destroys_it()
    {
        TestStudios studios;
        TestWindow window(with_studios(studios));
        TestStudio* shiftly = start(window, studios, CONVERT, {"/tmp/a.docx"});
        VERIFY_LAUNCHER_RULE(window);

        // Starting a second kind makes it active and puts it on show, while the first stays with
        // the host and keeps its files.
        TestStudio* pixory = start(window, studios, IMAGE, {"/tmp/b.png"});
        QCOMPARE(window->active_studio_window(), pixory);
        QCOMPARE(window->right_pane_stack->currentWidget(), pixory);
        QCOMPARE(window->studio_hosting().studio_of("convert"), shiftly);
        QCOMPARE(shiftly->paths(), QStringList{"/tmp/a.docx"});
        VERIFY_LAUNCHER_RULE(window);

        // Started without files, the hidden Studio comes back with its list as it was.
        QCOMPARE(start(window, studios, CONVERT), shiftly);
        QCOMPARE(window->active_studio_window(), shiftly);
        QCOMPARE(window->right_pane_stack->currentWidget(), shiftly);
        QCOMPARE(shiftly->paths(), QStringList{"/tmp/a.docx"});
        QCOMPARE(window->studio_hosting().studio_of("image"), pixory);
        VERIFY_LAUNCHER_RULE(window);

        // A refused close changes nothing.
        shiftly->refuse_close(true);
        // The deferred deletes are run after the refusal as well, so a Studio wrongly marked for
        // deletion would be gone before the checks.
        shiftly->request_close();
        run_deferred_deletes();
        QCOMPARE(window->active_studio_window(), shiftly);
        QCOMPARE(window->right_pane_stack->currentWidget(), shiftly);
        VERIFY_LAUNCHER_RULE(window);

        // Taken before the close, because the plain pointer dangles once the deferred delete has
        // run.
        const QPointer<TestStudio> closed = shiftly;
        shiftly->refuse_close(false);
        shiftly->request_close();
        QVERIFY(!window->active_studio_window());
        QVERIFY(!window->studio_hosting().studio_of("convert"));
        QCOMPARE(window->right_pane_stack->currentWidget(), window->right_explorer_page);
        // An accepted close removes the Studio from the host and the stack at once, while the
        // object lives on until the deferred delete below. That is why its index can still be
        // looked up here.
        QCOMPARE(window->right_pane_stack->indexOf(closed), -1);
        VERIFY_LAUNCHER_RULE(window);
        run_deferred_deletes();
        QVERIFY(!closed);

        TestStudio* fresh = start(window, studios, CONVERT);
        // The count is what proves a new Studio, since a fresh object might get the address of the
        // destroyed one. Its empty list shows that "/tmp/a.docx" was not carried over.
        QCOMPARE(studios.built(CONVERT).size(), 2);
        QVERIFY(fresh->paths().isEmpty());
        QCOMPARE(window->studio_hosting().studio_of("image"), pixory);
        VERIFY_LAUNCHER_RULE(window);
    }

    void a_hidden_studio_ignores_its_close_and_background_requests()
    {
        TestStudios studios;
        TestWindow window(with_studios(studios));
        TestStudio* bundra = start(window, studios, ZIP);
        TestStudio* tallyo = start(window, studios, QStringLiteral("calc"));

        // Starting the second Studio has hidden this one. If the host acted on requests from a
        // hidden Studio, it would take the shown one off the pane or drop the hidden one.
        bundra->request_background();
        bundra->request_close();

        QCOMPARE(window->active_studio_window(), tallyo);
        QCOMPARE(window->right_pane_stack->currentWidget(), tallyo);
        QCOMPARE(window->studio_hosting().studio_of("zip"), bundra);
        VERIFY_LAUNCHER_RULE(window);
    }

    void hiding_bundra_says_whether_its_job_goes_on_data()
    {
        QTest::addColumn<HideBy>("how");
        QTest::addColumn<bool>("running");
        QTest::newRow("another Studio, running") << HideBy::AnotherStudio << true;
        QTest::newRow("another Studio, idle") << HideBy::AnotherStudio << false;
        QTest::newRow("close_active_studio, running") << HideBy::CloseActiveStudio << true;
        QTest::newRow("close_active_studio, idle") << HideBy::CloseActiveStudio << false;
        QTest::newRow("background request, running") << HideBy::BackgroundRequest << true;
    }

    void hiding_bundra_says_whether_its_job_goes_on()
    {
        QFETCH(HideBy, how);
        QFETCH(bool, running);
        // Declared before the studios and the window and so destroyed after them, because the
        // Studio keeps a pointer to this job.
        LatchedJob zip_job;
        TestStudios studios;
        TestWindow window(with_studios(studios));
        QVERIFY(window.settle());
        TestStudio* bundra = start(window, studios, ZIP);
        // The Studio holds the job in the idle rows too, only not started. The message must
        // therefore depend on the thread running, not on a worker being there.
        bundra->hold_worker(&zip_job);
        if (running)
            zip_job.start();
        // The idle rows expect exactly this text again after the hide, so it is read once the
        // Studio is already up.
        const QString before = window->status_label->text();

        // Each way hides the Studio without closing it: afterwards it is no longer active, but the
        // host still has it.
        switch (how) {
        case HideBy::AnotherStudio:
            start(window, studios, IMAGE);
            break;
        case HideBy::CloseActiveStudio:
            QVERIFY(window->close_active_studio());
            QCOMPARE(window->right_pane_stack->currentWidget(), window->right_explorer_page);
            break;
        case HideBy::BackgroundRequest:
            bundra->request_background();
            QCOMPARE(window->right_pane_stack->currentWidget(), window->right_explorer_page);
            break;
        }

        QCOMPARE(window->status_label->text(), running ? ZIP_IN_BACKGROUND : before);
        QVERIFY(window->active_studio_window() != bundra);
        QCOMPARE(window->studio_hosting().studio_of("zip"), bundra);
        VERIFY_LAUNCHER_RULE(window);

        // Shown again, it is the same Studio with its job.
        QCOMPARE(start(window, studios, ZIP), bundra);
        QCOMPARE(bundra->worker(), &zip_job);
        // A QThread must not be destroyed while it runs, so the job is let go and waited for
        // before the locals are. In the idle rows it was never started, and wait() returns true at
        // once.
        zip_job.release();
        QVERIFY(zip_job.wait(5000));
    }

    void a_studio_closed_while_its_thread_runs_goes_once_the_thread_ends()
    {
        LatchedJob save;
        TestStudios studios;
        TestWindow window(with_studios(studios));
        const QPointer<TestStudio> pixory = start(window, studios, IMAGE);
        pixory->hold_save_worker(&save);
        save.start();

        pixory->request_close();
        // Deferred deletes and ordinary events are both run, to give a deletion that comes too
        // early every chance to show.
        run_deferred_deletes();
        QCoreApplication::processEvents();

        // The close has been accepted, so the host no longer knows the Studio and the file page is
        // back, yet the object must stay alive as long as its save thread runs.
        QVERIFY(pixory);
        QVERIFY(!window->studio_hosting().studio_of("image"));
        QCOMPARE(window->right_pane_stack->currentWidget(), window->right_explorer_page);
        // Leaving still waits for it.
        const QList<cvn::BackgroundJob> jobs = window->shutdown_sequence().jobs();
        // The list may hold other jobs of the window, so the thread is searched for by its address
        // and not by its place.
        QVERIFY(std::any_of(jobs.cbegin(), jobs.cend(), [&save](const cvn::BackgroundJob& job) {
            return job.thread == &save;
        }));

        save.release();
        // The end of a thread is handled through the event loop, so this keeps processing events
        // until the Studio is gone or the time runs out.
        QTRY_VERIFY(!pixory);
        QCOMPARE(studios.destroyed_running(), 0);
    }

    void leaving_gathers_every_studios_threads_in_order()
    {
        // Each Studio's worker and save, Shiftly, Pixory, Folivo, Bundra, Tallyo.
        std::array<LatchedJob, 10> threads;
        TestStudios studios;
        TestWindow window(with_studios(studios));
        QVERIFY(window.settle());
        QList<QThread*> expected;
        // Started in another order than leaving stops them.
        const QStringList kinds{"calc", "zip", "edit", "image", "convert"};
        const QStringList stop_order{"convert", "image", "edit", "zip", "calc"};
        for (const QString& kind : kinds) {
            TestStudio* studio = start(window, studios, kind);
            // Two neighbouring slots for each kind, in stop order: "edit" is at index 2, so its
            // worker takes slot 4 and its save slot 5.
            const int slot = int(stop_order.indexOf(kind)) * 2;
            studio->hold_worker(&threads[slot]);
            studio->hold_save_worker(&threads[slot + 1]);
            threads[slot].start();
            threads[slot + 1].start();
        }
        // The array already lies in stop order, whatever order the Studios were started in, so it
        // can be copied as it is.
        for (LatchedJob& thread : threads)
            expected.append(&thread);

        QList<QThread*> gathered;
        // Threads that are not from this test are skipped, but the order of the rest is kept. A
        // missing thread, a doubled one or two swapped ones would each make the lists differ.
        for (const cvn::BackgroundJob& job : window->shutdown_sequence().jobs()) {
            if (expected.contains(job.thread.data()))
                gathered.append(job.thread.data());
        }
        QCOMPARE(gathered, expected);

        // The threads are to end only after a delay, so they can all have completed below only if
        // the shutdown waited for each of them.
        for (LatchedJob& thread : threads)
            thread.start_and_release_after(200);
        window->shutdown_background_work();
        for (const LatchedJob& thread : threads)
            QVERIFY(thread.completed());
    }
};

CVN_TEST_MAIN(TestWayfoldStudios)
#include "tst_wayfold_studios.moc"
