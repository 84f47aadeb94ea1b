// The Prompts of the running program: Qt's message boxes, input dialogs and
// file dialogs, modal to the window they are parented to.
#pragma once

#include "cvn/ui/prompts.h"

#include <QPointer>
#include <QWidget>

namespace cvn::ui {

class MessageBoxPrompts final : public Prompts {
public:
    // Every box is a child of `parent`, so it is centred on it and shares its
    // style sheet; a parent destroyed meanwhile leaves the boxes top-level.
    explicit MessageBoxPrompts(QWidget* parent);

    void information(const QString& title, const QString& text) override;
    void warning(const QString& title, const QString& text) override;
    Answer question(const QString& title, const QString& text, Answer default_answer) override;
    Answer question_with_cancel(const QString& title, const QString& text,
                                Answer default_answer) override;
    std::optional<int> choose(const ChoiceRequest& request) override;
    std::optional<QString> get_text(const QString& title, const QString& label, const QString& text = {},
                                    TextMode mode = TextMode::SingleLine) override;
    std::optional<QString> get_item(const ItemRequest& request) override;
    std::optional<QDate> get_date(const DateRequest& request) override;
    std::optional<QString> get_existing_directory(const QString& title, const QString& folder) override;
    QStringList get_open_file_names(const QString& title, const QString& folder,
                                    const QString& filter) override;
    std::optional<QString> get_save_file_name(const QString& title, const QString& path, const QString& filter,
                                              bool ask_to_replace = true) override;

private:
    QPointer<QWidget> parent_;
};

}  // namespace cvn::ui
