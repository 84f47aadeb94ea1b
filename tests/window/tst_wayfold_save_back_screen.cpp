// An edited cloud file as a person sees it, on a virtual X display: the
// save-back question, the status line once the copy opened, the panel while
// a save goes up (its Cancel there), and the box of a save-back stopped by
// another writer's change. The pictures are for looking at; the checks here
// are that each state was really reached.
#include "app/wayfold_app.h"
#include "cvn/ui/elided_path_label.h"
#include "cvn/ui/message_box_prompts.h"
#include "cvn/ui/process_status_label.h"
#include "support/fixtures/editable_window.h"
#include "support/fixtures/screenshot.h"
#include "support/fixtures/test_main.h"
#include "support/fixtures/virtual_display.h"
#include "window/wayfold.h"

#include <QApplication>
#include <QFile>
#include <QFileInfo>
#include <QPushButton>
#include <QSignalSpy>
#include <QTimer>

#include <chrono>

using namespace std::chrono_literals;
using cvn::test::EditableWindow;
using cvn::test::PromptRecord;
using cvn::ui::Answer;

namespace {

// The box `asked` recorded, shown for real over `window` and pictured as `name`.
QImage picture_box(QWidget& window, const PromptRecord& asked, const QString& name)
{
    QImage shot;
    QTimer::singleShot(300, [&shot, name] {
        if (QWidget* box = QApplication::activeModalWidget()) {
            shot = cvn::test::save_screenshot(*box, name);
            box->close();
        }
    });
    cvn::ui::MessageBoxPrompts prompts(&window);
    if (asked.kind == PromptRecord::Kind::Warning)
        prompts.warning(asked.title, asked.text);
    else
        prompts.question_with_cancel(asked.title, asked.text, Answer::No);
    return shot;
}

// Polls until a save runs. The save before must be gone first: until its
// thread has ended a poll starts nothing, and its worker is still the one shown.
bool start_save(cvn::Wayfold& window)
{
    cvn::CloudEditSessions& sessions = window.cloud_edits();
    return QTest::qWaitFor([&sessions] { return !sessions.save_worker(); }, 10000)
           && QTest::qWaitFor(
               [&sessions] {
                   sessions.poll();
                   return sessions.save_worker() != nullptr;
               },
               10000);
}

bool cancel_shown(const cvn::Wayfold& window)
{
    return !window.btn_cancel_process->isHidden() && window.btn_cancel_process->isEnabled();
}

}  // namespace

class TestWayfoldSaveBackScreen : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void an_edited_cloud_file_on_screen()
    {
        if (!cvn::test::on_x_display()) {
            const cvn::test::ChildRun run = cvn::test::run_under_virtual_display(QStringLiteral("an_edited_cloud_file_on_screen"));
            QVERIFY2(run.ok, qPrintable(run.output));
            return;
        }
        cvn::prepare_application(*qApp);
        EditableWindow editable;
        cvn::test::TestWindow& window = editable.window();
        window->resize(cvn::DEFAULT_WINDOW_WIDTH, cvn::DEFAULT_WINDOW_HEIGHT);
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(&*window));
        QVERIFY(editable.show());

        QVERIFY(editable.open(QStringLiteral("notes.txt"), Answer::Yes));
        const PromptRecord asked = window.prompts().records().last();
        QCOMPARE(asked.title, QStringLiteral("Open cloud file for editing"));
        QVERIFY(!picture_box(*window, asked, QStringLiteral("save_back_question")).isNull());
        QCOMPARE(window->status_label->text(), QStringLiteral("Opened notes.txt — editor Save will upload back to cloud"));
        const QString copy = editable.edited_copy();
        QVERIFY(QFileInfo::exists(copy));
        QVERIFY(!cvn::test::save_screenshot(*window, QStringLiteral("save_back_opened")).isNull());

        // A save held at its PUT long enough to be pictured.
        editable.server().delay({.method = "PUT", .key = "notes.txt"}, 2500ms);
        QSignalSpy saved(&window->cloud_edits(), &cvn::CloudEditSessions::save_finished);
        QVERIFY(cvn::test::editor_save(copy, "first edit"));
        QVERIFY(start_save(*window));
        QTRY_COMPARE_WITH_TIMEOUT(window->operation_label->full_text(), QStringLiteral("Saving notes.txt back to cloud"),
                                  10000);
        QVERIFY(cancel_shown(*window));
        QCOMPARE(window->status_label->text(), QStringLiteral("Saving notes.txt back to cloud…"));
        QVERIFY(!cvn::test::save_screenshot(*window, QStringLiteral("save_back_saving")).isNull());
        QVERIFY(saved.wait(20000));
        QCOMPARE(saved.last().at(1).toBool(), true);
        QCOMPARE(window->status_label->text(), QStringLiteral("Saved notes.txt to cloud"));
        QCOMPARE(editable.server().object("photos", "notes.txt")->data, std::string("first edit"));

        // Another writer replaces the object; the next save stops and says where the copy is.
        editable.server().put_object("photos", "notes.txt", "theirs");
        QVERIFY(cvn::test::editor_save(copy, "second edit"));
        QVERIFY(start_save(*window));
        QVERIFY(saved.wait(20000));
        QCOMPARE(saved.last().at(1).toBool(), false);
        const PromptRecord stopped = window.prompts().records().last();
        QCOMPARE(stopped.title, QStringLiteral("Cloud save-back stopped"));
        QVERIFY2(stopped.text.contains(QStringLiteral("Edited copy: ") + copy), qPrintable(stopped.text));
        QVERIFY(!picture_box(*window, stopped, QStringLiteral("save_back_stopped")).isNull());
        QCOMPARE(editable.server().object("photos", "notes.txt")->data, std::string("theirs"));
    }
};

CVN_TEST_MAIN(TestWayfoldSaveBackScreen)
#include "tst_wayfold_save_back_screen.moc"
