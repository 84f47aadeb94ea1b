// The real boxes: each test answers the box the code opens from a timer, so
// nothing waits on a person, and checks what the box showed.
#include "support/fixtures/test_main.h"

#include "cvn/ui/message_box_prompts.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QDateEdit>
#include <QFileDialog>
#include <QLabel>
#include <QInputDialog>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>

#include <functional>

using cvn::ui::Answer;
using cvn::ui::ChoiceButton;
using cvn::ui::MessageBoxPrompts;

namespace {

// Upper bound on the polling in when_a_box_opens, counted in timer ticks of 10 ms rather than by a
// clock. The count reaches 5000 on the 500th tick and 5010 on the 501st, which is where polling
// gives up.
constexpr int BOX_WAIT_MS = 5000;

// Hands the next modal box to `answer`, which must close it.
void when_a_box_opens(std::function<void(QWidget*)> answer)
{
    auto* poll = new QTimer;
    // Shared because the count has to outlive this function, which returns before the first tick,
    // and because a lambda that is not mutable cannot change a plain captured int.
    auto waited = std::make_shared<int>(0);
    QObject::connect(poll, &QTimer::timeout, [poll, waited, answer = std::move(answer)] {
        if (QWidget* box = QApplication::activeModalWidget()) {
            // Stopped before `answer` runs, so a tick that arrives while the answer processes
            // events cannot hand over the same box twice. The timer is released with deleteLater
            // because the running lambda belongs to a connection of that timer.
            poll->stop();
            poll->deleteLater();
            answer(box);
        } else if ((*waited += 10) > BOX_WAIT_MS) {
            poll->stop();
            poll->deleteLater();
        }
    });
    poll->start(10);
}

// Button labels without their mnemonic marks, sorted so that a comparison does not depend on the
// button order of the platform's style. text() returns a copy, so removing the '&' leaves the
// button itself unchanged.
QStringList button_texts(QMessageBox* box)
{
    QStringList texts;
    for (QAbstractButton* button : box->buttons())
        texts.append(button->text().remove(QLatin1Char('&')));
    texts.sort();
    return texts;
}

}  // namespace

class TestMessageBoxPrompts : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void init()
    {
        // Qt Test runs init and cleanup around each test function and each data row, so every box
        // starts from a new parent window.
        window_ = std::make_unique<QWidget>();
        prompts_ = std::make_unique<MessageBoxPrompts>(window_.get());
    }

    void cleanup()
    {
        // The prompts go first because they were built with a pointer to the window.
        prompts_.reset();
        window_.reset();
    }

    void a_question_shows_its_title_text_and_default()
    {
        QString seen;
        when_a_box_opens([&](QWidget* widget) {
            auto* box = qobject_cast<QMessageBox*>(widget);
            QVERIFY(box);
            // One joined string lets a single comparison after the call cover title, text and
            // buttons. It also fails if the box never opened, since `seen` would then still be
            // empty.
            seen = box->windowTitle() + "|" + box->text() + "|" + button_texts(box).join(',');
            QCOMPARE(box->textFormat(), Qt::PlainText);
            QCOMPARE(box->parentWidget(), window_.get());
            QCOMPARE(box->defaultButton(), box->button(QMessageBox::No));
            // Yes is pressed while No is the default, so the result checked below has to come from
            // the click and cannot be the default handed back.
            box->button(QMessageBox::Yes)->click();
        });
        const Answer answer = prompts_->question(QStringLiteral("Confirm Exit"),
                                                 QStringLiteral("Are you sure you want to exit Corvane?"), Answer::No);
        QCOMPARE(seen, QStringLiteral("Confirm Exit|Are you sure you want to exit Corvane?|No,Yes"));
        QCOMPARE(answer, Answer::Yes);
    }

    // Both rows close the box in the same way; what differs is whether a Cancel button is offered.
    // Without one, closing counts as No.
    void closing_a_question_is_no_or_cancel_data()
    {
        QTest::addColumn<bool>("with_cancel");
        QTest::addColumn<Answer>("closed");
        QTest::newRow("Yes/No") << false << Answer::No;
        QTest::newRow("Yes/No/Cancel") << true << Answer::Cancel;
    }

    void closing_a_question_is_no_or_cancel()
    {
        QFETCH(bool, with_cancel);
        QFETCH(Answer, closed);
        // The default is Yes in both rows, so a close that wrongly fell through to the default
        // button would show up as Yes instead of the expected No or Cancel.
        when_a_box_opens([](QWidget* box) {
            QCOMPARE(qobject_cast<QMessageBox*>(box)->defaultButton(),
                     qobject_cast<QMessageBox*>(box)->button(QMessageBox::Yes));
            QTest::keyClick(box, Qt::Key_Escape);
        });
        const QString title = QStringLiteral("Restore from Trash");
        const Answer answer = with_cancel ? prompts_->question_with_cancel(title, QStringLiteral("Restore?"), Answer::Yes)
                                          : prompts_->question(title, QStringLiteral("Restore?"), Answer::Yes);
        QCOMPARE(answer, closed);
    }

    void a_choice_returns_the_index_of_the_button_data()
    {
        // An empty `pressed` stands for closing the box with Escape, and -1 in `chosen` stands for
        // an empty optional. The other numbers are positions in the request's button list, so
        // "Keep Both", listed second, is 1.
        QTest::addColumn<QString>("pressed");
        QTest::addColumn<int>("chosen");
        QTest::newRow("accept role") << "Replace / Merge" << 0;
        QTest::newRow("action role") << "Keep Both" << 1;
        QTest::newRow("standard cancel") << "Cancel" << -1;
        QTest::newRow("closed") << "" << -1;
    }

    void a_choice_returns_the_index_of_the_button()
    {
        QFETCH(QString, pressed);
        QFETCH(int, chosen);
        QString informative;
        when_a_box_opens([&](QWidget* widget) {
            auto* box = qobject_cast<QMessageBox*>(widget);
            informative = box->informativeText();
            // The request below lists three buttons, and the fourth, Cancel, is added by choose
            // itself. The expected list is in alphabetical order because button_texts sorts.
            QCOMPARE(button_texts(box), QStringList({"Cancel", "Keep Both", "Replace / Merge", "Skip"}));
            if (pressed.isEmpty()) {
                QTest::keyClick(box, Qt::Key_Escape);
                return;
            }
            for (QAbstractButton* button : box->buttons()) {
                // Buttons are matched by their visible label, with the mnemonic mark removed,
                // since the style may add one to the standard Cancel button.
                if (button->text().remove(QLatin1Char('&')) == pressed)
                    button->click();
            }
        });
        const std::optional<int> answer = prompts_->choose(
            {QStringLiteral("Duplicate Item(s) Detected"), QStringLiteral("These item(s) already exist:\n\n• a.txt"),
             QStringLiteral("Choose how Corvane should handle all conflicts in this transfer."),
             {{QStringLiteral("Replace / Merge"), ChoiceButton::Role::Accept},
              {QStringLiteral("Keep Both"), ChoiceButton::Role::Action},
              {QStringLiteral("Skip"), ChoiceButton::Role::Action}}});
        // Indexes start at 0, so -1 cannot be mistaken for a real button and can stand for both
        // Cancel and Escape.
        QCOMPARE(answer.value_or(-1), chosen);
        QCOMPARE(informative, QStringLiteral("Choose how Corvane should handle all conflicts in this transfer."));
    }

    // The "accepted empty" row keeps two outcomes apart: accepting an empty field gives an
    // optional that holds "", while cancelling gives an optional that holds nothing.
    void an_input_box_returns_the_text_or_nothing_data()
    {
        QTest::addColumn<bool>("accept");
        QTest::addColumn<QString>("typed");
        QTest::newRow("accepted") << true << "Reports 2026";
        QTest::newRow("accepted empty") << true << "";
        QTest::newRow("cancelled") << false << "ignored";
    }

    void an_input_box_returns_the_text_or_nothing()
    {
        QFETCH(bool, accept);
        QFETCH(QString, typed);
        QString label;
        QString initial;
        when_a_box_opens([&](QWidget* widget) {
            auto* dialog = qobject_cast<QInputDialog*>(widget);
            QVERIFY(dialog);
            label = dialog->windowTitle() + "|" + dialog->labelText();
            initial = dialog->textValue();
            // The text is set even when the box is then rejected, so the cancelled row shows that
            // typed text is dropped rather than returned.
            dialog->setTextValue(typed);
            accept ? dialog->accept() : dialog->reject();
        });
        const std::optional<QString> answer =
            prompts_->get_text(QStringLiteral("Rename"), QStringLiteral("New name for 'a.txt':"), QStringLiteral("a.txt"));
        QCOMPARE(label, QStringLiteral("Rename|New name for 'a.txt':"));
        QCOMPARE(initial, QStringLiteral("a.txt"));
        // Presence is compared before the value is read, because dereferencing an empty optional
        // is undefined. A mismatch here leaves the test at once.
        QCOMPARE(answer.has_value(), accept);
        if (accept)
            QCOMPARE(*answer, typed);
    }

    // The request differs from a plain text prompt by TextMode::MultiLine. The test checks both
    // the option set on the dialog and that a line break in the text comes back intact.
    void a_multi_line_input_box_uses_a_text_area()
    {
        bool plain_text_edit = false;
        when_a_box_opens([&](QWidget* widget) {
            auto* dialog = qobject_cast<QInputDialog*>(widget);
            plain_text_edit = dialog->testOption(QInputDialog::UsePlainTextEditForTextInput);
            dialog->setTextValue(QStringLiteral("line 1\nline 2"));
            dialog->accept();
        });
        const auto answer = prompts_->get_text(QStringLiteral("Fill PDF field"), QStringLiteral("notes"), {},
                                               cvn::ui::TextMode::MultiLine);
        QVERIFY(plain_text_edit);
        QCOMPARE(answer.value_or(QString()), QStringLiteral("line 1\nline 2"));
    }

    // Covers the two flags of a choice request: `warning` decides the icon and `cancel_default`
    // makes Cancel the button that Enter presses. The single listed button would return index 0,
    // so an empty result shows that Delete was not the one pressed.
    void a_destructive_choice_warns_with_cancel_the_default()
    {
        QString seen;
        when_a_box_opens([&](QWidget* widget) {
            auto* box = qobject_cast<QMessageBox*>(widget);
            QCOMPARE(box->icon(), QMessageBox::Warning);
            QCOMPARE(box->defaultButton(), box->button(QMessageBox::Cancel));
            for (QAbstractButton* button : box->buttons()) {
                // The button is found by its role, which ties the label checked at the end to the
                // destructive role and not just to its presence in the box.
                if (box->buttonRole(button) == QMessageBox::DestructiveRole)
                    seen = button->text();
            }
            QTest::keyClick(box, Qt::Key_Return);
        });
        cvn::ui::ChoiceRequest request{QStringLiteral("Delete selected item"), QStringLiteral("Remove them?"), {},
                                       {{QStringLiteral("Delete"), ChoiceButton::Role::Destructive}}};
        request.warning = true;
        request.cancel_default = true;
        // Enter presses Cancel.
        QCOMPARE(prompts_->choose(request), std::nullopt);
        QCOMPARE(seen, QStringLiteral("Delete"));
    }

    // Both kinds of input box get a label that looks like markup. Under Qt's automatic text
    // detection "<b>city</b>" would be drawn as a bold "city", so the format has to be set to
    // plain text explicitly.
    void input_labels_show_names_as_text_data()
    {
        QTest::addColumn<bool>("list");
        QTest::newRow("input box") << false;
        QTest::newRow("list") << true;
    }
    void input_labels_show_names_as_text()
    {
        QFETCH(bool, list);
        QList<Qt::TextFormat> formats;
        when_a_box_opens([&](QWidget* widget) {
            for (QLabel* label : widget->findChildren<QLabel*>()) {
                // Other labels in the dialog are passed over. The prompt's own label is recognised
                // by text(), which returns the string as it was set, tags included.
                if (label->text() == QStringLiteral("<b>city</b>"))
                    formats.append(label->textFormat());
            }
            qobject_cast<QDialog*>(widget)->reject();
        });
        if (list)
            prompts_->get_item({QStringLiteral("Fill PDF field"), QStringLiteral("<b>city</b>"), {QStringLiteral("a")}, {}});
        else
            prompts_->get_text(QStringLiteral("Fill PDF field"), QStringLiteral("<b>city</b>"));
        // Comparing the whole list also checks the count: no matching label gives an empty list
        // and two give two entries, and either fails.
        QCOMPARE(formats, QList<Qt::TextFormat>{Qt::PlainText});
    }

    void a_list_starts_on_the_current_entry_data()
    {
        QTest::addColumn<bool>("editable");
        QTest::addColumn<QString>("current");
        QTest::addColumn<QString>("typed");  // empty: the shown entry accepted
        QTest::addColumn<QString>("shown");
        QTest::addColumn<QString>("answer");
        // France is the second entry, so showing it proves that `current` picked the row. In the
        // next row Spain is not offered and the list is fixed, so the first entry, Germany, is
        // shown. An editable list can show Spain as free text instead.
        QTest::newRow("fixed, on the second") << false << "France" << "" << "France" << "France";
        QTest::newRow("fixed, current not offered") << false << "Spain" << "" << "Germany" << "Germany";
        QTest::newRow("editable, current not offered") << true << "Spain" << "" << "Spain" << "Spain";
        QTest::newRow("editable, typed") << true << "France" << "Italy" << "France" << "Italy";
    }
    void a_list_starts_on_the_current_entry()
    {
        QFETCH(bool, editable);
        QFETCH(QString, current);
        QFETCH(QString, typed);
        QFETCH(QString, shown);
        QFETCH(QString, answer);
        QString seen;
        // Starts as the opposite of the expected value, so the check below fails if the box never
        // opened to overwrite it.
        bool was_editable = !editable;
        when_a_box_opens([&](QWidget* widget) {
            auto* dialog = qobject_cast<QInputDialog*>(widget);
            auto* combo = dialog->findChild<QComboBox*>();
            seen = combo->currentText();
            was_editable = combo->isEditable();
            if (!typed.isEmpty())
                combo->setEditText(typed);
            dialog->accept();
        });
        const std::optional<QString> chosen = prompts_->get_item(
            {QStringLiteral("Fill PDF field"), QStringLiteral("country"), {"Germany", "France"}, current, editable});
        QCOMPARE(seen, shown);
        QCOMPARE(was_editable, editable);
        QCOMPARE(chosen.value_or(QString()), answer);
    }

    void a_date_box_offers_its_named_field_with_a_calendar()
    {
        QString shown;
        bool popup = false;
        when_a_box_opens([&](QWidget* widget) {
            // Looked up by the object name passed as the last value of the request, which is the
            // part of the contract this test pins down.
            auto* field = widget->findChild<QDateEdit*>(QStringLiteral("FolivoDatePicker"));
            QVERIFY(field);
            shown = widget->windowTitle() + "|" + field->text();
            popup = field->calendarPopup();
            // A date other than the initial one, so the returned value must have been read from
            // the field and not echoed from the request.
            field->setDate(QDate(2027, 1, 9));
            qobject_cast<QDialog*>(widget)->accept();
        });
        // Arabic digits in the default locale still show ASCII.
        QLocale::setDefault(QLocale(QLocale::Arabic, QLocale::Egypt));
        const std::optional<QDate> chosen =
            prompts_->get_date({QStringLiteral("Add Date"), QStringLiteral("Choose the date."), QDate(2026, 3, 5),
                                QStringLiteral("dd/MM/yyyy"), QStringLiteral("FolivoDatePicker")});
        // The default locale is shared by the whole process. It is set back before the checks,
        // because a failing QCOMPARE returns at once and later tests would then run with Arabic
        // digits.
        QLocale::setDefault(QLocale::c());
        QCOMPARE(shown, QStringLiteral("Add Date|05/03/2026"));
        QVERIFY(popup);
        QCOMPARE(chosen, QDate(2027, 1, 9));

        // A second box, this time rejected: the initial date is valid, yet cancelling must give no
        // date at all. It also passes an empty label and no field name.
        when_a_box_opens([](QWidget* widget) { qobject_cast<QDialog*>(widget)->reject(); });
        QCOMPARE(prompts_->get_date({QStringLiteral("Add Date"), {}, QDate(2026, 3, 5), QStringLiteral("dd/MM/yyyy"), {}}),
                 std::nullopt);
    }

    void a_warning_shows_names_as_text()
    {
        QString seen;
        when_a_box_opens([&](QWidget* widget) {
            auto* box = qobject_cast<QMessageBox*>(widget);
            seen = box->windowTitle() + "|" + box->text();
            // This check is the one that proves the tags appear literally, since text() returns
            // the same string whichever format is used.
            QCOMPARE(box->textFormat(), Qt::PlainText);
            QCOMPARE(box->icon(), QMessageBox::Warning);
            box->button(QMessageBox::Ok)->click();
        });
        prompts_->warning(QStringLiteral("Rename Error"), QStringLiteral("<b>a.txt</b> is in use"));
        QCOMPARE(seen, QStringLiteral("Rename Error|<b>a.txt</b> is in use"));
    }

    void a_cancelled_folder_dialog_gives_nothing()
    {
        QString title;
        when_a_box_opens([&](QWidget* widget) {
            title = widget->windowTitle();
            // Casting to QDialog is enough to cancel, so the test does not depend on the concrete
            // class of the folder dialog.
            qobject_cast<QDialog*>(widget)->reject();
        });
        const auto folder = prompts_->get_existing_directory(QStringLiteral("Upload folder"), QDir::homePath());
        QCOMPARE(title, QStringLiteral("Upload folder"));
        QVERIFY(!folder);
    }

private:
    // Declared before the prompts so that it is destroyed after them, the same order that cleanup
    // follows.
    std::unique_ptr<QWidget> window_;
    std::unique_ptr<MessageBoxPrompts> prompts_;
};

CVN_TEST_MAIN(TestMessageBoxPrompts)
#include "tst_message_box_prompts.moc"
