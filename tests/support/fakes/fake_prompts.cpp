/*
 * Plays the user in front of each box: the box's method fills a PromptRecord, stores it in
 * records_, and asks take() for the next reply. take() checks only that the reply's kind fits; the
 * box's method then checks the value where the box limits it, such as a button or a list entry. A
 * missing or unfit reply is noted in problems_ and the box returns what closing it would, so the
 * code under test runs on and the test has to look at problems(). Information and warning boxes
 * are only recorded.
 */
#include "support/fakes/fake_prompts.h"

#include <algorithm>

namespace cvn::test {

using cvn::ui::Answer;

namespace {

// The texts must match the button labels that question() and question_with_cancel() record,
// because ask() looks the answer up among them.
QString answer_text(Answer answer)
{
    switch (answer) {
    case Answer::Yes:
        return QStringLiteral("Yes");
    case Answer::No:
        return QStringLiteral("No");
    case Answer::Cancel:
        break;
    }
    return QStringLiteral("Cancel");
}

}  // namespace

PromptReply PromptReply::answer(Answer answer)
{
    PromptReply reply(Kind::Answer);
    reply.answer_ = answer;
    return reply;
}

PromptReply PromptReply::choice(int index)
{
    PromptReply reply(Kind::Choice);
    reply.index_ = index;
    return reply;
}

PromptReply PromptReply::cancel()
{
    return PromptReply(Kind::Cancel);
}

PromptReply PromptReply::text(const QString& text)
{
    PromptReply reply(Kind::Text);
    reply.values_ = {text};
    return reply;
}

PromptReply PromptReply::item(const QString& text)
{
    PromptReply reply(Kind::Item);
    reply.values_ = {text};
    return reply;
}

PromptReply PromptReply::date(QDate date)
{
    PromptReply reply(Kind::Date);
    reply.date_ = date;
    return reply;
}

// Works on a copy, so the reply it is called on keeps its own action, and the result has to be
// passed to script() to count.
PromptReply PromptReply::meanwhile(std::function<void()> action) const
{
    PromptReply reply = *this;
    reply.meanwhile_ = std::move(action);
    return reply;
}

PromptReply PromptReply::path(const QString& path)
{
    PromptReply reply(Kind::Path);
    reply.values_ = {path};
    return reply;
}

PromptReply PromptReply::paths(const QStringList& paths)
{
    PromptReply reply(Kind::Paths);
    reply.values_ = paths;
    return reply;
}

// Leftover replies are worked out afresh on each call and not stored, so asking midway through a
// script reports replies that may still be used. Numbers count from the first unused reply: with
// three scripted and one used, the other two are reported as 1 and 2.
QStringList FakePrompts::problems() const
{
    QStringList all = problems_;
    for (qsizetype i = 0; i < replies_.size(); ++i)
        all.append(QStringLiteral("reply %1 of the script was never asked for").arg(i + 1));
    return all;
}

std::optional<PromptReply> FakePrompts::take(const PromptRecord& record,
                                             std::initializer_list<PromptReply::Kind> kinds)
{
    // The responder is asked only when the queue is empty, and its reply is taken again just
    // below, so scripted replies go first and it leaves none behind for problems().
    if (replies_.isEmpty() && responder_)
        replies_.append(responder_(record));
    if (replies_.isEmpty()) {
        problems_.append(QStringLiteral("no reply scripted for \"%1\"").arg(record.title));
        return std::nullopt;
    }
    // The reply leaves the queue before its action runs, so a box opened by that action takes the
    // following reply. It is used up even when it does not fit, and the next box moves on to the
    // one after it.
    const PromptReply reply = replies_.takeFirst();
    if (reply.meanwhile_)
        reply.meanwhile_();
    // Cancel passes for every box, so callers test for it themselves before they read a value.
    if (reply.kind_ == PromptReply::Kind::Cancel || std::find(kinds.begin(), kinds.end(), reply.kind_) != kinds.end())
        return reply;
    problems_.append(QStringLiteral("the scripted reply does not fit \"%1\"").arg(record.title));
    return std::nullopt;
}

void FakePrompts::information(const QString& title, const QString& text)
{
    // The kind stays at its default, Information. No reply is taken, so a script must not hold one
    // for this box.
    PromptRecord record;
    record.title = title;
    record.text = text;
    record.buttons = {QStringLiteral("OK")};
    records_.append(record);
}

void FakePrompts::warning(const QString& title, const QString& text)
{
    PromptRecord record;
    record.kind = PromptRecord::Kind::Warning;
    record.title = title;
    record.text = text;
    record.buttons = {QStringLiteral("OK")};
    records_.append(record);
}

// Shared by both question boxes; `closed` is the answer when the reply is a cancel, is missing or
// does not fit. The record is stored before take(), so a `meanwhile` action already finds this box
// in records().
Answer FakePrompts::ask(PromptRecord record, Answer default_answer, Answer closed)
{
    record.kind = PromptRecord::Kind::Question;
    record.default_button = answer_text(default_answer);
    records_.append(record);
    const std::optional<PromptReply> reply = take(record, {PromptReply::Kind::Answer});
    if (!reply || reply->kind_ == PromptReply::Kind::Cancel)
        return closed;
    const QString given = answer_text(reply->answer_);
    // A reply can be of the right kind and still name a button the box lacks:
    // answer(Answer::Cancel) on a plain question() finds only "Yes" and "No", so it is noted as a
    // problem and No is returned.
    if (!record.buttons.contains(given)) {
        problems_.append(QStringLiteral("\"%1\" offers no %2 button").arg(record.title, given));
        return closed;
    }
    return reply->answer_;
}

Answer FakePrompts::question(const QString& title, const QString& text, Answer default_answer)
{
    PromptRecord record;
    record.title = title;
    record.text = text;
    record.buttons = {QStringLiteral("Yes"), QStringLiteral("No")};
    // With no Cancel button to fall back on, closing this box counts as No.
    return ask(record, default_answer, Answer::No);
}

Answer FakePrompts::question_with_cancel(const QString& title, const QString& text,
                                         Answer default_answer)
{
    PromptRecord record;
    record.title = title;
    record.text = text;
    record.buttons = {QStringLiteral("Yes"), QStringLiteral("No"), QStringLiteral("Cancel")};
    return ask(record, default_answer, Answer::Cancel);
}

std::optional<int> FakePrompts::choose(const cvn::ui::ChoiceRequest& request)
{
    PromptRecord record;
    record.kind = PromptRecord::Kind::Choice;
    record.title = request.title;
    record.text = request.text;
    record.informative_text = request.informative_text;
    for (const cvn::ui::ChoiceButton& button : request.buttons)
        record.buttons.append(button.text);
    // Added to the record only, after the request's own buttons, so their positions stay equal to
    // the indexes returned.
    record.buttons.append(QStringLiteral("Cancel"));
    record.warning = request.warning;
    if (request.cancel_default)
        record.default_button = QStringLiteral("Cancel");
    records_.append(record);
    const std::optional<PromptReply> reply = take(record, {PromptReply::Kind::Choice});
    if (!reply || reply->kind_ == PromptReply::Kind::Cancel)
        return std::nullopt;
    // The limit is the request's own buttons, without the added Cancel. With two buttons, 0 and 1
    // are valid; 2 is Cancel's place in the record but is refused, so closing the box takes
    // PromptReply::cancel().
    if (reply->index_ < 0 || reply->index_ >= request.buttons.size()) {
        problems_.append(QStringLiteral("\"%1\" has no button %2").arg(request.title).arg(reply->index_));
        return std::nullopt;
    }
    return reply->index_;
}

std::optional<QString> FakePrompts::get_text(const QString& title, const QString& label,
                                             const QString& text, cvn::ui::TextMode mode)
{
    PromptRecord record;
    record.kind = PromptRecord::Kind::Text;
    record.title = title;
    record.text = label;
    record.initial = text;
    record.multi_line = mode == cvn::ui::TextMode::MultiLine;
    records_.append(record);
    const std::optional<PromptReply> reply = take(record, {PromptReply::Kind::Text});
    if (!reply || reply->kind_ == PromptReply::Kind::Cancel)
        return std::nullopt;
    // An empty text reply comes back as an empty string, which the caller can tell from the
    // nullopt of a cancelled box.
    return reply->values_.value(0);
}

std::optional<QString> FakePrompts::get_item(const cvn::ui::ItemRequest& request)
{
    PromptRecord record;
    record.kind = PromptRecord::Kind::Item;
    record.title = request.title;
    record.text = request.label;
    record.items = request.items;
    record.editable = request.editable;
    // What the box shows first: a fixed list cannot start on an entry it lacks.
    record.initial = request.editable || request.items.contains(request.current) ? request.current
                                                                                   : request.items.value(0);
    records_.append(record);
    const std::optional<PromptReply> reply = take(record, {PromptReply::Kind::Item});
    if (!reply || reply->kind_ == PromptReply::Kind::Cancel)
        return std::nullopt;
    const QString chosen = reply->values_.value(0);
    // Only a fixed list refuses unknown entries; an editable one also accepts typed text.
    if (!request.editable && !request.items.contains(chosen)) {
        problems_.append(QStringLiteral("\"%1\" offers no entry \"%2\"").arg(request.title, chosen));
        return std::nullopt;
    }
    return chosen;
}

std::optional<QDate> FakePrompts::get_date(const cvn::ui::DateRequest& request)
{
    PromptRecord record;
    record.kind = PromptRecord::Kind::Date;
    record.title = request.title;
    record.text = request.label;
    record.initial = request.initial.toString(Qt::ISODate);
    record.date_format = request.display_format;
    record.field_name = request.field_name;
    records_.append(record);
    const std::optional<PromptReply> reply = take(record, {PromptReply::Kind::Date});
    if (!reply || reply->kind_ == PromptReply::Kind::Cancel)
        return std::nullopt;
    // Handed back as scripted, with no check against the request.
    return reply->date_;
}

std::optional<QString> FakePrompts::get_existing_directory(const QString& title, const QString& folder)
{
    PromptRecord record;
    record.kind = PromptRecord::Kind::Directory;
    record.title = title;
    record.initial = folder;
    records_.append(record);
    const std::optional<PromptReply> reply = take(record, {PromptReply::Kind::Path});
    if (!reply || reply->kind_ == PromptReply::Kind::Cancel)
        return std::nullopt;
    return reply->values_.value(0);
}

QStringList FakePrompts::get_open_file_names(const QString& title, const QString& folder,
                                             const QString& filter)
{
    PromptRecord record;
    record.kind = PromptRecord::Kind::OpenFiles;
    record.title = title;
    record.initial = folder;
    record.filter = filter;
    records_.append(record);
    const std::optional<PromptReply> reply = take(record, {PromptReply::Kind::Paths});
    // A cancelled box and a reply with no paths look the same to the caller: both give an empty
    // list.
    if (!reply || reply->kind_ == PromptReply::Kind::Cancel)
        return {};
    return reply->values_;
}

std::optional<QString> FakePrompts::get_save_file_name(const QString& title, const QString& path,
                                                       const QString& filter, bool ask_to_replace)
{
    PromptRecord record;
    record.kind = PromptRecord::Kind::SaveFile;
    record.title = title;
    record.initial = path;
    record.filter = filter;
    // Only recorded: no file is looked up and no replace question is opened, so a test checks this
    // flag in the record.
    record.ask_to_replace = ask_to_replace;
    records_.append(record);
    const std::optional<PromptReply> reply = take(record, {PromptReply::Kind::Path});
    if (!reply || reply->kind_ == PromptReply::Kind::Cancel)
        return std::nullopt;
    return reply->values_.value(0);
}

}  // namespace cvn::test
