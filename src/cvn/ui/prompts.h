// Every message box, question, input box and file dialog of the window goes
// through this interface, so that tests can script the answers and check the
// exact title, text and default button without a modal box ever blocking.
#pragma once

#include <QDate>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace cvn::ui {

// The answer to a question box. Closing a Yes/No box counts as No, closing a
// Yes/No/Cancel box as Cancel.
enum class Answer { Yes, No, Cancel };

// One button of a box with buttons of its own ("Replace / Merge", "Keep Both", …).
struct ChoiceButton {
    // Destructive: the button removes something for good.
    enum class Role { Accept, Action, Reject, Destructive };

    QString text;
    Role role = Role::Action;
};

// A box that offers its own buttons plus a standard Cancel.
struct ChoiceRequest {
    QString title;
    QString text;
    QString informative_text;  // shown below the text; empty for none
    QList<ChoiceButton> buttons;
    // A warning's icon in place of a question's: the choice loses something.
    bool warning = false;
    // Enter presses Cancel rather than a button of the request.
    bool cancel_default = false;
};

// A list to pick one entry from, or, when `editable`, to type one into.
struct ItemRequest {
    QString title;
    QString label;
    QStringList items;
    // The entry the list starts on; an editable list shows it even when it is
    // not one of `items`, a fixed one then starts on the first.
    QString current;
    bool editable = false;
};

// A date field with a calendar pop-up.
struct DateRequest {
    QString title;
    QString label;
    QDate initial;
    QString display_format;  // Qt's date format, shown with ASCII digits
    QString field_name;      // the field's object name
};

// How an input box takes its text.
enum class TextMode { SingleLine, MultiLine };

// All calls run on the GUI thread and return once the user has answered. Texts
// are shown as plain text, never as markup, since they may hold names from
// outside (file names, paths, service messages).
class Prompts {
public:
    Prompts() = default;
    Prompts(const Prompts&) = delete;
    Prompts& operator=(const Prompts&) = delete;
    virtual ~Prompts() = default;

    // An information box with OK: refusals and invalid input.
    virtual void information(const QString& title, const QString& text) = 0;
    // A warning box with OK: failed operations, titled after the feature.
    virtual void warning(const QString& title, const QString& text) = 0;

    // A Yes/No question; `default_answer` is the button that Enter presses.
    // Returns Yes or No.
    virtual Answer question(const QString& title, const QString& text, Answer default_answer) = 0;
    // A Yes/No/Cancel question. Returns Yes, No or Cancel.
    virtual Answer question_with_cancel(const QString& title, const QString& text,
                                        Answer default_answer) = 0;

    // A box with the request's buttons and a standard Cancel. Returns the index
    // of the chosen button in `request.buttons`, or nothing for Cancel and for
    // closing the box.
    virtual std::optional<int> choose(const ChoiceRequest& request) = 0;

    // An input box filled with `text`. Returns the entered text, or nothing when
    // the box was cancelled; an accepted empty box gives an empty text.
    virtual std::optional<QString> get_text(const QString& title, const QString& label,
                                            const QString& text = {},
                                            TextMode mode = TextMode::SingleLine) = 0;

    // Returns the chosen or typed entry, or nothing when the box was cancelled.
    virtual std::optional<QString> get_item(const ItemRequest& request) = 0;
    // Returns the chosen date, or nothing when the box was cancelled.
    virtual std::optional<QDate> get_date(const DateRequest& request) = 0;

    // A folder dialog opened at `folder`. Returns the chosen folder, or nothing.
    virtual std::optional<QString> get_existing_directory(const QString& title,
                                                          const QString& folder) = 0;
    // A dialog for one or more existing files. Returns the chosen files; an
    // empty list when cancelled.
    virtual QStringList get_open_file_names(const QString& title, const QString& folder,
                                            const QString& filter) = 0;
    // A save dialog proposing `path`. With `ask_to_replace` the dialog asks
    // before an existing file is chosen; without, the caller refuses one
    // itself. Returns the chosen path, or nothing.
    virtual std::optional<QString> get_save_file_name(const QString& title, const QString& path,
                                                      const QString& filter, bool ask_to_replace = true) = 0;
};

}  // namespace cvn::ui
