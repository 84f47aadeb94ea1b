// Tallyo's frame and Calculator tab: answers and errors in the result line,
// the history shown and stored, copying, and the close refusals.
#include "studios/calc/calc_studio.h"

#include "cvn/preferences.h"
#include "support/fixtures/calc_panel.h"
#include "support/fixtures/test_main.h"

#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QDateEdit>
#include <QSpinBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRegularExpression>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTabWidget>
#include <QWheelEvent>

#include <functional>
#include <semaphore>
#include <stdexcept>

using cvn::CalcStudio;
using cvn::test::CalcPanel;
using cvn::test::PromptRecord;

namespace {

// The match covers the separator too, so cutting an entry by the match length leaves just the
// label and its answer. The digits are checked for shape, not for being a real date or time.
const QRegularExpression ENTRY_TIME(QStringLiteral("^\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d \\| "));

// The entry without its time; empty when it does not begin with one.
QString untimed(const QString& entry)
{
    // A time takes 19 characters and the bar with its spaces 3, so "2024-03-01 09:05:07 | 2/3 =
    // 0.66666667" loses 22 and becomes "2/3 = 0.66666667". An entry without a time gives an empty
    // string, which fails the comparisons that use it.
    const QRegularExpressionMatch match = ENTRY_TIME.match(entry);
    return match.hasMatch() ? entry.mid(match.capturedLength()) : QString();
}

// Searches the whole panel for the exact button text and takes the first match. It does not return
// when nothing matches, so callers use the pointer without checking it.
QPushButton* button(const CalcStudio& panel, const QString& text)
{
    for (QPushButton* found : panel.findChildren<QPushButton*>()) {
        if (found->text() == text)
            return found;
    }
    qFatal("no button %s", qPrintable(text));
}

// A thread that runs until released.
class HeldThread : public QThread {
public:
    // Both steps must happen here: run() still uses gate_, which is destroyed right after this
    // body, and QThread aborts the program if it is destroyed while running. Releasing first keeps
    // wait() from blocking forever when a test leaves early.
    ~HeldThread() override
    {
        release();
        wait();
    }
    // The semaphore holds at most one count, so a second release is allowed only after run() has
    // taken the first.
    void release() { gate_.release(); }

protected:
    // There is no event loop in this thread, so quit() would not end it; only release() does.
    void run() override { gate_.acquire(); }

private:
    // Starting at zero makes run() block at once. A release that comes before the start is kept,
    // and the thread then ends straight away.
    std::binary_semaphore gate_{0};
};

}  // namespace

// A slot ending in _data fills the table for the slot of the same name, which then runs once per
// row. Each test builds its own CalcPanel: the dot reaches the fixture's helpers (result line,
// history, saved preferences, prompts), the arrow reaches the studio itself.
class TestCalcStudio : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // No request tab builder is passed, so the panel has three tabs. The closing test passes one
    // and finds its page as a fourth tab at index 3.
    void a_panel_of_kind_calc_with_four_parts()
    {
        CalcPanel panel;
        QCOMPARE(panel->objectName(), QStringLiteral("StudioPanel"));
        QCOMPARE(panel->kind(), QStringLiteral("calc"));
        QCOMPARE(panel->windowTitle(), QStringLiteral("Tallyo"));
        QCOMPARE(panel->tabs->objectName(), QStringLiteral("CalcTabs"));
        QCOMPARE(panel->tabs->count(), 3);
        QCOMPARE(panel->tabs->tabText(0), QStringLiteral("Calculator"));
        QCOMPARE(panel->tabs->tabText(2), QStringLiteral("Time"));
        QCOMPARE(panel.result(), QStringLiteral("Result: —"));
        QCOMPARE(panel->result_label->objectName(), QStringLiteral("CalcResult"));
        QCOMPARE(panel->export_status->text(),
                 QStringLiteral("Choose a local or writable cloud folder in the left pane for direct export."));
        QVERIFY(panel->btn_copy_result->property("studioPrimary").toBool());
        QVERIFY(!panel->worker());
        QVERIFY(!panel->save_worker());
    }

    void calculations_data()
    {
        // Rows with an empty expression use the values the form starts with, so changing those
        // defaults changes the expected answers.
        QTest::addColumn<QString>("button");
        QTest::addColumn<QString>("expression");
        QTest::addColumn<QString>("entry");
        QTest::newRow("expression") << "Calculate" << "200 × (1 + 8%)" << "200 × (1 + 8%) = 216";
        // 2/3 is 0.666666666..., and the eighth decimal is rounded up to 7 rather than cut off.
        QTest::newRow("rounded to 8 places") << "Calculate" << "2/3" << "2/3 = 0.66666667";
        QTest::newRow("discount") << "After Discount" << "" << "Discount total = 90";
        QTest::newRow("tax") << "After Tax" << "" << "Tax total = 108";
        // Tax is taken on the discounted total: 90 × 1.08 = 97.2, not 108 less a flat 10.
        QTest::newRow("discount then tax") << "Discount Then Tax Total" << "" << "Discount then tax total = 97.2";
        // The figure is 1,000,000,000 bytes divided by 2^30, rounded to 8 places.
        QTest::newRow("file size") << "Convert File Size" << "" << "File-size conversion = 0.93132257 GiB";
        QTest::newRow("transfer time") << "Estimate Transfer Time" << ""
                                       << "Estimated transfer time = 0d 0h 1m 20s (80 seconds)";
    }

    void calculations()
    {
        // This local hides the helper function of the same name, which is why the click below has
        // to say ::button.
        QFETCH(QString, button);
        QFETCH(QString, expression);
        QFETCH(QString, entry);
        CalcPanel panel;
        panel->expression->setText(expression);
        ::button(*panel, button)->click();

        // Cuts after the first " = ": in "2/3 = 0.66666667" it is found at 3, so the answer starts
        // at 6. A label that itself contained " = " would break this.
        const QString answer = entry.mid(entry.indexOf(QLatin1String(" = ")) + 3);
        QCOMPARE(panel.result(), QStringLiteral("Result: ") + answer);
        QCOMPARE(panel->last_result(), answer);
        QCOMPARE(panel.history().size(), 1);
        QCOMPARE(untimed(panel.history().constFirst()), entry);
        // Whole entries are compared, so the stored history must carry the same times as the list.
        QCOMPARE(panel.saved_preferences().tallyo_history, panel.history());

        // Emptied first, so that the text found afterwards can only come from the copy button.
        QApplication::clipboard()->clear();
        panel->btn_copy_result->click();
        QCOMPARE(QApplication::clipboard()->text(), answer);
    }

    void enter_calculates()
    {
        CalcPanel panel;
        panel->expression->setText(QStringLiteral("1 + 1"));
        // No button is clicked; the key press in the field has to start the calculation by itself.
        QTest::keyClick(panel->expression, Qt::Key_Return);
        QCOMPARE(panel.result(), QStringLiteral("Result: 2"));
    }

    void failures_show_in_the_result_line_only_data()
    {
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("button");
        QTest::addColumn<QString>("result");
        QTest::newRow("division by zero") << "expression" << "1/0" << "Calculate" << "Error: Division by zero is undefined.";
        // Both factors are 10^16 and the product is 10^32, so it is the result, not the input,
        // that the error reports.
        QTest::newRow("too large to show") << "expression" << "10000000000000000 * 10000000000000000" << "Calculate"
                                           << "Error: The result is outside the supported decimal range.";
        QTest::newRow("no number") << "amount" << "abc" << "After Tax" << "Error: Enter a valid decimal number.";
    }

    void failures_show_in_the_result_line_only()
    {
        QFETCH(QString, field);
        QFETCH(QString, text);
        QFETCH(QString, button);
        QFETCH(QString, result);
        CalcPanel panel;
        // A success comes first so that there is something to lose: the failure must clear the
        // last result, yet leave the single history entry from this run in place.
        panel->expression->setText(QStringLiteral("5 + 5"));
        ::button(*panel, QStringLiteral("Calculate"))->click();
        (field == u"amount" ? panel->amount : panel->expression)->setText(text);
        ::button(*panel, button)->click();

        QCOMPARE(panel.result(), result);
        QVERIFY(panel->result_label->property("failed").toBool());
        QVERIFY(panel->last_result().isEmpty());
        QCOMPARE(panel.history().size(), 1);
        // A known text on the clipboard shows that copying does nothing when there is no answer;
        // an empty clipboard could not tell that from copying an empty string.
        QApplication::clipboard()->setText(QStringLiteral("before"));
        panel->btn_copy_result->click();
        QCOMPARE(QApplication::clipboard()->text(), QStringLiteral("before"));
        QVERIFY(panel.window().prompts().records().isEmpty());
    }

    // The label's "failed" property outlives the calculation that set it, so a later success has
    // to reset it. The failure must therefore run first.
    void an_answer_after_a_failure_is_drawn_as_a_result()
    {
        CalcPanel panel;
        panel->expression->setText(QStringLiteral("1/0"));
        panel->calculate_expression();
        panel->expression->setText(QStringLiteral("1 + 1"));
        panel->calculate_expression();
        QCOMPARE(panel.result(), QStringLiteral("Result: 2"));
        QVERIFY(!panel->result_label->property("failed").toBool());
    }

    // A long form scrolls under the wheel; a drop-down or spin box changes
    // only once the user has gone into it.
    void the_wheel_scrolls_past_fields_not_in_use()
    {
        CalcPanel panel;
        // The window has to be really on screen: the scroll range depends on the layout, and the
        // focus check further down needs an exposed window.
        panel.window()->show();
        // A height of 300 makes the form taller than its view. With room for everything the scroll
        // bar would have no range and could not move.
        panel->setGeometry(0, 0, 600, 300);
        panel->show();
        QVERIFY(QTest::qWaitForWindowExposed(&*panel.window()));
        auto* scroll = panel->findChild<QScrollArea*>();
        // Sends one notch downwards (-120) to the middle of the field. Qt hands a wheel event that
        // the field ignores on to its parents, which is how it reaches the scroll area.
        const auto wheel_over = [](QWidget* field) {
            const QPointF inside(field->width() / 2.0, field->height() / 2.0);
            QWheelEvent turn(inside, field->mapToGlobal(inside), {}, {0, -120}, Qt::NoButton, Qt::NoModifier,
                             Qt::NoScrollPhase, false);
            QApplication::sendEvent(field, &turn);
        };
        // Each field is paired with the index of its tab, which must be the current one for the
        // field to be visible.
        const QList<std::pair<QWidget*, int>> fields{{panel->size_from, 0}, {panel->shift_days, 1}};
        for (const auto& [field, tab] : fields) {
            panel->tabs->setCurrentIndex(tab);
            // Back to the top for each field, so that a value above zero can only come from this
            // turn of the wheel.
            scroll->verticalScrollBar()->setValue(0);
            // One of the two casts gives null, and that decides whether the index or the number is
            // read.
            const auto* choice = qobject_cast<QComboBox*>(field);
            const auto* spin = qobject_cast<QSpinBox*>(field);
            const int before = choice ? choice->currentIndex() : spin->value();
            wheel_over(field);
            QCOMPARE(choice ? choice->currentIndex() : spin->value(), before);
            QVERIFY2(scroll->verticalScrollBar()->value() > 0, "the panel did not scroll");
        }
        panel->tabs->setCurrentIndex(0);
        panel->size_from->setFocus();
        // Focus may arrive only after some events have been handled, so it is waited for rather
        // than assumed.
        QVERIFY(QTest::qWaitFor([&] { return panel->size_from->hasFocus(); }));
        const int before = panel->size_from->currentIndex();
        wheel_over(panel->size_from);
        // A downward notch picks the next item, so the starting item must not be the last in the
        // list.
        QVERIFY(panel->size_from->currentIndex() != before);
    }

    void every_failure_is_caught_data()
    {
        QTest::addColumn<std::function<cvn::CalcAnswer()>>("operation");
        QTest::addColumn<QString>("result");
        // The lambda is wrapped explicitly because QtTest requires a cell's type to be exactly the
        // type of its column.
        QTest::newRow("range error") << std::function<cvn::CalcAnswer()>([]() -> cvn::CalcAnswer {
            throw std::range_error("The overnight end would fall after 9999-12-31.");
        }) << "Error: The overnight end would fall after 9999-12-31.";
        // An int has no message to show, so the result line must fall back to a general text,
        // while the range error above is shown word for word.
        QTest::newRow("no exception") << std::function<cvn::CalcAnswer()>([]() -> cvn::CalcAnswer { throw 42; })
                                      << "Error: The calculation failed.";
    }

    void every_failure_is_caught()
    {
        QFETCH(std::function<cvn::CalcAnswer()>, operation);
        QFETCH(QString, result);
        CalcPanel panel;
        // Calls the common runner directly with an operation that throws, so no field or button is
        // involved.
        panel->_run(QStringLiteral("label"), operation);
        QCOMPARE(panel.result(), result);
        QVERIFY(panel.history().isEmpty());
    }

    void history_shows_the_run_and_stores_the_last_hundred()
    {
        CalcPanel panel;
        // After 150 runs the list shows all of them, but the preferences keep the newest 100,
        // entries 51 to 150.
        for (int index = 1; index <= 150; ++index) {
            panel->expression->setText(QString::number(index));
            panel->calculate_expression();
        }
        QCOMPARE(panel.history().size(), 150);
        QCOMPARE(untimed(panel.history().constLast()), QStringLiteral("150 = 150"));
        // Adding entries must not select one, or copy_selected() would copy a row the user never
        // chose.
        QCOMPARE(panel->history_list->currentRow(), -1);
        const QStringList stored = panel.saved_preferences().tallyo_history;
        QCOMPARE(stored.size(), 100);
        QCOMPARE(untimed(stored.constFirst()), QStringLiteral("51 = 51"));
        QCOMPARE(stored, panel.history().mid(50));

        // The new panel can take its history only from the preferences, so it begins with the 100
        // stored entries and not the 150 shown before.
        panel.rebuild();
        QCOMPARE(panel.history(), stored);
    }

    void copy_selected_and_clear()
    {
        CalcPanel panel;
        panel->expression->setText(QStringLiteral("7*6"));
        panel->calculate_expression();
        QApplication::clipboard()->setText(QStringLiteral("before"));
        // No row is selected yet, so the clipboard must keep its text.
        panel->copy_selected();
        QCOMPARE(QApplication::clipboard()->text(), QStringLiteral("before"));
        panel->history_list->setCurrentRow(0);
        panel->copy_selected();
        // A copied entry includes its time, unlike the result button, which copies the bare
        // answer.
        QCOMPARE(QApplication::clipboard()->text(), panel.history().constFirst());

        // Clearing empties the list and the stored history in one step and asks no question.
        panel->btn_clear_history->click();
        QVERIFY(panel.history().isEmpty());
        QVERIFY(panel.saved_preferences().tallyo_history.isEmpty());
        QVERIFY(panel.window().prompts().records().isEmpty());
    }

    void closing_is_refused_while_the_rate_request_runs()
    {
        // Declared before the panel so that it is destroyed after it; the tab's callback hands out
        // a pointer to this thread.
        HeldThread request;
        const cvn::CalcRequestTabBuilder tab = [&request](CalcStudio&) {
            return cvn::CalcRequestTab{QStringLiteral("Currency"), new QWidget, [&request] { return &request; }};
        };
        CalcPanel panel({}, tab);
        QCOMPARE(panel->tabs->count(), 4);
        QCOMPARE(panel->tabs->tabText(3), QStringLiteral("Currency"));
        // The panel passes on whatever thread the tab names, even one not started yet, so a worker
        // that is not null does not prove that a request is running.
        QCOMPARE(panel->worker(), &request);
        QSignalSpy closed(&*panel, &cvn::StudioPanel::embeddedClosed);
        // A QThread counts as running as soon as start() returns, so the click can follow at once.
        request.start();

        panel->btn_close->click();
        QCOMPARE(closed.size(), 0);
        const QList<PromptRecord>& records = panel.window().prompts().records();
        QCOMPARE(records.size(), 1);
        QCOMPARE(records[0].kind, PromptRecord::Kind::Information);
        QCOMPARE(records[0].title, QStringLiteral("Tallyo"));
        QCOMPARE(records[0].text, QStringLiteral("Wait for the rate request to finish (up to 8 seconds)."));
        QVERIFY(panel->busy());

        request.release();
        // The thread must have ended, not merely been released, before the second close. By then
        // run() has also used up the release, so the destructor may release again.
        QVERIFY(request.wait(5000));
        panel->btn_close->click();
        QCOMPARE(closed.size(), 1);
        // Still the one refusal from before: the second close went through without a prompt.
        QCOMPARE(panel.window().prompts().records().size(), 1);
    }

    void texts_and_editors_keep_the_c_locale()
    {
        const QLocale before;
        // Set before the panel is built, because widgets take up the default locale when they are
        // created. German would give "Montag" and read the dot in 1234.5 as a group separator.
        QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
        CalcPanel panel;
        panel->day_date->setDate(QDate(2024, 1, 1));
        QCOMPARE(panel->weekday_label->text(), QStringLiteral("Monday"));
        QCOMPARE(panel->day_date->text(), QStringLiteral("2024-01-01"));
        panel->expression->setText(QStringLiteral("1234.5 * 2"));
        panel->calculate_expression();
        QCOMPARE(panel.result(), QStringLiteral("Result: 2469"));
        QCOMPARE(panel->duration_start->locale(), QLocale::c());
        QCOMPARE(panel->shift_days->locale(), QLocale::c());
        QLocale::setDefault(before);
    }
};

// The generated moc file has to be included after the class, since its Q_OBJECT is in a source
// file and not in a header.
CVN_TEST_MAIN(TestCalcStudio)
#include "tst_calc_studio.moc"
