/*
 * Turns each request into a Qt dialog that lives on the stack, runs it with exec and translates
 * the outcome into an Answer, a button index or an optional value. The two question methods share
 * ask, the two notices share show_plain, and both input dialogs pass through label_as_plain_text.
 * A dismissed dialog is a normal result: it gives No or Cancel for a question, an empty list for
 * the files to open, and nullopt from the methods that return an optional.
 */
#include "cvn/ui/message_box_prompts.h"

#include "cvn/ui/studio_date_edit.h"

#include <QDialog>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QInputDialog>
#include <QLabel>
#include <QLocale>
#include <QMessageBox>
#include <QPushButton>
#include <QVBoxLayout>

namespace cvn::ui {
namespace {

QMessageBox::StandardButton standard_button(Answer answer)
{
    // Without a default label the compiler can warn when an Answer has no case; such a value would
    // come out as Cancel.
    switch (answer) {
    case Answer::Yes:
        return QMessageBox::Yes;
    case Answer::No:
        return QMessageBox::No;
    case Answer::Cancel:
        break;
    }
    return QMessageBox::Cancel;
}

// Takes the result of QMessageBox::exec, which is the value of the standard button pressed.
// Whatever is neither Yes nor No counts as Cancel, the answer that agrees to nothing.
Answer answer_of(int button)
{
    if (button == QMessageBox::Yes)
        return Answer::Yes;
    if (button == QMessageBox::No)
        return Answer::No;
    return Answer::Cancel;
}

QMessageBox::ButtonRole button_role(ChoiceButton::Role role)
{
    // The role guides where the platform's style places the button. It does not identify the
    // choice: choose does that by the button itself.
    switch (role) {
    case ChoiceButton::Role::Accept:
        return QMessageBox::AcceptRole;
    case ChoiceButton::Role::Reject:
        return QMessageBox::RejectRole;
    case ChoiceButton::Role::Destructive:
        return QMessageBox::DestructiveRole;
    case ChoiceButton::Role::Action:
        break;
    }
    return QMessageBox::ActionRole;
}

// Texts may carry names from outside, so no box interprets them as markup.
void show_plain(QMessageBox::Icon icon, const QString& title, const QString& text, QWidget* parent)
{
    QMessageBox box(icon, title, text, QMessageBox::Ok, parent);
    box.setTextFormat(Qt::PlainText);
    box.exec();
}

Answer ask(const QString& title, const QString& text, QMessageBox::StandardButtons buttons,
           QMessageBox::StandardButton escape, Answer default_answer, QWidget* parent)
{
    QMessageBox box(QMessageBox::Question, title, text, buttons, parent);
    box.setTextFormat(Qt::PlainText);
    box.setDefaultButton(standard_button(default_answer));
    // Escape and the window's close button then answer with this button, which has to be one of
    // `buttons`.
    box.setEscapeButton(escape);
    return answer_of(box.exec());
}

// An input dialog's label may be a name from outside (a form field's), and
// QLabel would read "<b>x</b>" as bold.
void label_as_plain_text(QInputDialog& dialog)
{
    // Finds only labels that exist by now, so callers set the label text and the kind of input
    // first.
    for (QLabel* label : dialog.findChildren<QLabel*>())
        label->setTextFormat(Qt::PlainText);
}

}  // namespace

MessageBoxPrompts::MessageBoxPrompts(QWidget* parent) : parent_(parent) {}

void MessageBoxPrompts::information(const QString& title, const QString& text)
{
    show_plain(QMessageBox::Information, title, text, parent_);
}

void MessageBoxPrompts::warning(const QString& title, const QString& text)
{
    show_plain(QMessageBox::Warning, title, text, parent_);
}

Answer MessageBoxPrompts::question(const QString& title, const QString& text, Answer default_answer)
{
    // There is no Cancel here, so dismissing the box counts as No.
    return ask(title, text, QMessageBox::Yes | QMessageBox::No, QMessageBox::No, default_answer,
               parent_);
}

Answer MessageBoxPrompts::question_with_cancel(const QString& title, const QString& text,
                                               Answer default_answer)
{
    return ask(title, text, QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel,
               QMessageBox::Cancel, default_answer, parent_);
}

std::optional<int> MessageBoxPrompts::choose(const ChoiceRequest& request)
{
    QMessageBox box(request.warning ? QMessageBox::Warning : QMessageBox::Question, request.title, request.text,
                    QMessageBox::NoButton, parent_);
    box.setTextFormat(Qt::PlainText);
    box.setInformativeText(request.informative_text);
    // Kept in the order of request.buttons, because the box may arrange its own buttons
    // differently on each platform.
    QList<QAbstractButton*> offered;
    for (const ChoiceButton& button : request.buttons)
        offered.append(box.addButton(button.text, button_role(button.role)));
    // Added by the box itself and left out of `offered`, so that it can never be returned as an
    // index.
    QPushButton* cancel = box.addButton(QMessageBox::Cancel);
    box.setEscapeButton(cancel);
    // Otherwise the choice of default button is left to Qt.
    if (request.cancel_default)
        box.setDefaultButton(cancel);
    // The box settles its width before a style sheet's font and padding reach
    // the buttons and then squeezes a long caption; a polished button's own
    // width is its floor.
    box.ensurePolished();
    for (QAbstractButton* button : box.buttons()) {
        button->ensurePolished();
        button->setMinimumWidth(button->sizeHint().width());
    }
    box.exec();
    // The position in `offered` is the result: of three buttons, a click on the second gives 1.
    // Cancel, Escape and closing the box give -1 here and so nullopt.
    const qsizetype chosen = offered.indexOf(box.clickedButton());
    if (chosen < 0)
        return std::nullopt;
    return static_cast<int>(chosen);
}

std::optional<QString> MessageBoxPrompts::get_text(const QString& title, const QString& label,
                                                   const QString& text, TextMode mode)
{
    QInputDialog dialog(parent_);
    dialog.setWindowTitle(title);
    dialog.setLabelText(label);
    // Set before the text, so that the text goes into the field that will be shown.
    dialog.setOption(QInputDialog::UsePlainTextEditForTextInput, mode == TextMode::MultiLine);
    dialog.setTextValue(text);
    label_as_plain_text(dialog);
    if (dialog.exec() != QDialog::Accepted)
        return std::nullopt;
    // Accepting an empty field gives an empty string, which callers can tell from the nullopt of a
    // cancelled dialog.
    return dialog.textValue();
}

std::optional<QString> MessageBoxPrompts::get_item(const ItemRequest& request)
{
    QInputDialog dialog(parent_);
    dialog.setWindowTitle(request.title);
    dialog.setLabelText(request.label);
    dialog.setComboBoxItems(request.items);
    // An editable list may return typed text that is not among request.items, so a caller that
    // allows this must be ready for it.
    dialog.setComboBoxEditable(request.editable);
    // A fixed list cannot show an entry it does not hold.
    if (request.editable || request.items.contains(request.current))
        dialog.setTextValue(request.current);
    label_as_plain_text(dialog);
    if (dialog.exec() != QDialog::Accepted)
        return std::nullopt;
    return dialog.textValue();
}

std::optional<QDate> MessageBoxPrompts::get_date(const DateRequest& request)
{
    QDialog dialog(parent_);
    dialog.setWindowTitle(request.title);
    // The layout belongs to the dialog, and each widget added to it becomes the dialog's child.
    // All of them go when the dialog leaves scope, so nothing here is deleted by hand.
    auto* layout = new QVBoxLayout(&dialog);
    auto* label = new QLabel(request.label);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    layout->addWidget(label);
    auto* field = new StudioDateEdit(request.initial);
    field->setObjectName(request.field_name);
    // The C locale keeps month and day names in English whatever the system's language.
    field->setLocale(QLocale::c());
    field->setDisplayFormat(request.display_format);
    field->setCalendarPopup(true);
    layout->addWidget(field);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    // The button box only emits signals; without these two connections neither button would close
    // the dialog.
    QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    layout->addWidget(buttons);
    if (dialog.exec() != QDialog::Accepted)
        return std::nullopt;
    // Read while the dialog still exists, since the field is destroyed with it.
    return field->date();
}

std::optional<QString> MessageBoxPrompts::get_existing_directory(const QString& title,
                                                                 const QString& folder)
{
    // Qt reports a cancelled dialog as an empty path, which becomes nullopt here and in
    // get_save_file_name.
    const QString chosen = QFileDialog::getExistingDirectory(parent_, title, folder);
    if (chosen.isEmpty())
        return std::nullopt;
    return chosen;
}

QStringList MessageBoxPrompts::get_open_file_names(const QString& title, const QString& folder,
                                                   const QString& filter)
{
    return QFileDialog::getOpenFileNames(parent_, title, folder, filter);
}

std::optional<QString> MessageBoxPrompts::get_save_file_name(const QString& title, const QString& path,
                                                             const QString& filter, bool ask_to_replace)
{
    // With DontConfirmOverwrite the dialog returns the path of an existing file without a
    // question, so a caller passing false has to deal with that file itself.
    const QFileDialog::Options options = ask_to_replace ? QFileDialog::Options() : QFileDialog::DontConfirmOverwrite;
    const QString chosen = QFileDialog::getSaveFileName(parent_, title, path, filter, nullptr, options);
    if (chosen.isEmpty())
        return std::nullopt;
    return chosen;
}

}  // namespace cvn::ui
