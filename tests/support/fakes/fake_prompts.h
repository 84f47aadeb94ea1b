// A Prompts that never blocks: it records every box the code opens and answers
// from a script, so a test checks the exact title, text, buttons and default.
#pragma once

#include "cvn/ui/prompts.h"

#include <QDate>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>

namespace cvn::test {

// One box as the code asked for it.
struct PromptRecord {
    enum class Kind { Information, Warning, Question, Choice, Text, Item, Date, Directory, OpenFiles, SaveFile };

    Kind kind = Kind::Information;
    QString title;
    QString text;              // the message, or the input box's label
    QString informative_text;  // choice boxes only
    QStringList buttons;       // in the order offered: "Yes", "No", "Cancel" or a choice's own
    QString default_button;    // questions: "Yes", "No" or "Cancel"; choices: "Cancel" or empty
    bool warning = false;      // choice boxes only: a warning's icon
    QString initial;           // input text, list entry, date (ISO), start folder or proposed path
    QStringList items;         // list choices only
    bool editable = false;     // list choices only
    QString date_format;       // date boxes only
    QString field_name;        // date boxes only
    QString filter;            // file dialogs only
    bool ask_to_replace = false;  // save dialogs only
    bool multi_line = false;   // input boxes only
};

// A scripted answer. Information and warning boxes need none; every other box
// takes the next reply, which must fit it.
class PromptReply {
public:
    static PromptReply answer(cvn::ui::Answer answer);  // questions
    static PromptReply choice(int index);               // choice boxes
    static PromptReply cancel();                        // closes any box that asks
    static PromptReply text(const QString& text);       // input boxes
    static PromptReply item(const QString& text);       // list choices: an entry, or typed text
    static PromptReply date(QDate date);                // date boxes
    static PromptReply path(const QString& path);       // folder and save dialogs
    static PromptReply paths(const QStringList& paths);  // open-files dialogs

    // Runs `action` while the box is open, before it answers: what changes
    // behind a modal box.
    PromptReply meanwhile(std::function<void()> action) const;

private:
    enum class Kind { Answer, Choice, Cancel, Text, Item, Date, Path, Paths };
    explicit PromptReply(Kind kind) : kind_(kind) {}

    Kind kind_;
    std::function<void()> meanwhile_;
    QDate date_;
    cvn::ui::Answer answer_ = cvn::ui::Answer::Cancel;
    int index_ = -1;
    QStringList values_;

    friend class FakePrompts;
};

class FakePrompts final : public cvn::ui::Prompts {
public:
    // Queues a reply; replies are used in the order they were scripted.
    void script(const PromptReply& reply) { replies_.append(reply); }
    // Answers every box that asks once the script is used up, from what it
    // shows, for runs whose boxes a test cannot know ahead.
    using Responder = std::function<PromptReply(const PromptRecord& record)>;
    void answer_with(Responder responder) { responder_ = std::move(responder); }

    const QList<PromptRecord>& records() const { return records_; }
    // Every box that found no fitting reply, and every reply left unused; empty
    // when the code asked exactly what the test scripted.
    QStringList problems() const;

    void information(const QString& title, const QString& text) override;
    void warning(const QString& title, const QString& text) override;
    cvn::ui::Answer question(const QString& title, const QString& text,
                             cvn::ui::Answer default_answer) override;
    cvn::ui::Answer question_with_cancel(const QString& title, const QString& text,
                                         cvn::ui::Answer default_answer) override;
    std::optional<int> choose(const cvn::ui::ChoiceRequest& request) override;
    std::optional<QString> get_text(const QString& title, const QString& label, const QString& text = {},
                                    cvn::ui::TextMode mode = cvn::ui::TextMode::SingleLine) override;
    std::optional<QString> get_item(const cvn::ui::ItemRequest& request) override;
    std::optional<QDate> get_date(const cvn::ui::DateRequest& request) override;
    std::optional<QString> get_existing_directory(const QString& title, const QString& folder) override;
    QStringList get_open_file_names(const QString& title, const QString& folder,
                                    const QString& filter) override;
    std::optional<QString> get_save_file_name(const QString& title, const QString& path, const QString& filter,
                                              bool ask_to_replace = true) override;

private:
    // The next reply when it is of one of `kinds` (Cancel always fits);
    // otherwise nothing, noted as a problem, and the box counts as closed.
    std::optional<PromptReply> take(const PromptRecord& record,
                                    std::initializer_list<PromptReply::Kind> kinds);
    cvn::ui::Answer ask(PromptRecord record, cvn::ui::Answer default_answer, cvn::ui::Answer closed);

    QList<PromptRecord> records_;
    QList<PromptReply> replies_;
    Responder responder_;
    QStringList problems_;
};

}  // namespace cvn::test
