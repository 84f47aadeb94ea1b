// What surrounds the panes: the progress panel as the window drives it, the
// Auto Launch switch of a build that cannot start at login, the title bar, and
// leaving the window.
#include "cvn/ui/elided_path_label.h"
#include "cvn/ui/process_status_label.h"
#include "cvn/ui/toggle_switch.h"
#include "support/fixtures/test_main.h"
#include "support/fixtures/test_window.h"
#include "window/title_bar.h"

#include <QAction>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>

using cvn::test::PromptRecord;
using cvn::test::PromptReply;
using cvn::test::TestWindow;
using cvn::test::WindowSetup;
using cvn::ui::Answer;

// Each test drives the window's own buttons and actions and reads the result from its widgets.
// Questions are answered by replies scripted beforehand and checked through the prompt records.
class TestWayfoldShell : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Closing the test's windows must not end the test's application.
    void initTestCase() { QGuiApplication::setQuitOnLastWindowClosed(false); }

    void the_progress_panel_reaches_the_window_widgets()
    {
        WindowSetup setup;
        // The gate is not opened in this test, so the panes' listings stay held while the status
        // line is checked.
        setup.gate = cvn::test::ListingGate::create();
        TestWindow window(setup);
        window->begin_operation_progress("Copying to Local");
        QCOMPARE(window->operation_label->full_text(), QStringLiteral("Copying to Local"));
        // A maximum of 0 makes the progress bar a busy indicator, as no percentage is known yet.
        QCOMPARE(window->operation_progress->maximum(), 0);
        // isHidden is asked instead of isVisible because the window is not shown here, and
        // isVisible would be false for every child widget.
        QVERIFY(window->btn_cancel_process->isHidden());

        int cancels = 0;
        // The cancel button appears only once there is a callback for it to run.
        window->operation_panel().set_operation_cancel_callback([&cancels] { ++cancels; });
        QVERIFY(!window->btn_cancel_process->isHidden());
        window->btn_cancel_process->click();
        // The second click must not reach the callback: one operation is cancelled once, however
        // impatient the user.
        window->btn_cancel_process->click();
        QCOMPARE(cancels, 1);
        QCOMPARE(window->status_label->text(), QStringLiteral("Cancelling… waiting for the current step to finish safely."));

        // A late progress report after the cancel is allowed; the finish with false still ends the
        // panel as stopped and takes the button away.
        window->update_operation_progress("Copying to Local", 40);
        window->finish_operation_progress(false, "Copy cancelled");
        QCOMPARE(window->operation_eta_label->text(), QStringLiteral("Stopped"));
        QVERIFY(window->btn_cancel_process->isHidden());
    }

    void auto_launch_is_off_where_the_build_cannot_start_at_login()
    {
        WindowSetup setup;
        setup.gate = cvn::test::ListingGate::create();
        TestWindow window(setup);
        // The switch is both disabled and off, and its label carries the same tooltip.
        QVERIFY(!window->btn_windows_startup->isEnabled());
        QVERIFY(!window->btn_windows_startup->isChecked());
        QCOMPARE(window->btn_windows_startup->toolTip(), QStringLiteral("Auto Launch opens Corvane when you log in."));
        QCOMPARE(window->auto_launch_label->toolTip(), window->btn_windows_startup->toolTip());
    }

    void leaving_asks_first_data()
    {
        // Both ways out are crossed with both answers, so neither can skip the question.
        QTest::addColumn<bool>("from_menu");
        QTest::addColumn<bool>("yes");
        QTest::newRow("title bar close, No") << false << false;
        QTest::newRow("title bar close, Yes") << false << true;
        QTest::newRow("Exit in the Actions menu, No") << true << false;
        QTest::newRow("Exit in the Actions menu, Yes") << true << true;
    }

    void leaving_asks_first()
    {
        QFETCH(bool, from_menu);
        QFETCH(bool, yes);
        TestWindow window;
        QVERIFY(window.settle());
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(&*window));
        // The reply is queued first because the question is asked and answered within the click or
        // trigger below; the checks follow without a wait.
        window.prompts().script(PromptReply::answer(yes ? Answer::Yes : Answer::No));
        if (from_menu)
            window->action_exit->trigger();
        else
            window->title_bar->close_button->click();

        QCOMPARE(window.prompts().records().size(), 1);
        const PromptRecord& asked = window.prompts().records().first();
        QCOMPARE(asked.kind, PromptRecord::Kind::Question);
        QCOMPARE(asked.title, QStringLiteral("Confirm Exit"));
        QCOMPARE(asked.text, QStringLiteral("Are you sure you want to exit Corvane?"));
        QCOMPARE(asked.default_button, QStringLiteral("No"));
        QVERIFY2(window.prompts().problems().isEmpty(), qPrintable(window.prompts().problems().join("; ")));
        // Yes hides the window and completes the shutdown; No leaves it visible with the shutdown
        // not complete.
        QCOMPARE(window->isVisible(), !yes);
        QCOMPARE(window->shutdown_sequence().complete(), yes);

        // Once confirmed, a second close passes without asking again.
        if (yes) {
            // The window is shown again so that there is something to close. No second reply is
            // scripted, and the record count must stay at 1.
            window->show();
            QVERIFY(window->close());
            QCOMPARE(window.prompts().records().size(), 1);
        } else {
            // Hiding sends no close event, so the test can end after No without raising the
            // question again.
            window->hide();
        }
    }

    void restart_answered_no_changes_nothing()
    {
        WindowSetup setup;
        setup.gate = cvn::test::ListingGate::create();
        TestWindow window(setup);
        window.prompts().script(PromptReply::answer(Answer::No));
        window->action_restart->trigger();
        QCOMPARE(window.prompts().records().size(), 1);
        QCOMPARE(window.prompts().records().first().title, QStringLiteral("Confirm Restart"));
        QCOMPARE(window.prompts().records().first().text, QStringLiteral("Restart Corvane?"));
        QCOMPARE(window.prompts().records().first().default_button, QStringLiteral("No"));
        QVERIFY(!window->shutdown_sequence().is_restarting());
    }
};

CVN_TEST_MAIN(TestWayfoldShell)
#include "tst_wayfold_shell.moc"
