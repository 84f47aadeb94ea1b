// Tallyo's history: the visible list and the stored last hundred, copying a
// line, clearing, and writing the list to a file the user picks.
#include "studios/calc/calc_studio.h"

#include "cvn/preferences.h"
#include "cvn/ui/flow_layout.h"
#include "cvn/ui/prompts.h"
#include "studios/calc/calc_builders.h"
#include "studios/calc/history_lines.h"

#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QGroupBox>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QSaveFile>
#include <QVBoxLayout>

namespace cvn {
namespace {

constexpr int HISTORY_MIN_HEIGHT = 100;

}  // namespace

// Creates the history list that _load_history, _record and the exports all use, so the constructor
// calls this before _load_history. It only builds and connects the widgets; stored lines are added
// afterwards.
QWidget* CalcStudio::_history_group()
{
    auto* group = new QGroupBox(QStringLiteral("Calculation history"));
    auto* layout = new QVBoxLayout(group);
    history_list = new QListWidget;
    history_list->setMinimumHeight(HISTORY_MIN_HEIGHT);
    layout->addWidget(history_list);
    btn_copy_selected = new QPushButton(QStringLiteral("Copy Selected"));
    btn_export_text = new QPushButton(QStringLiteral("Export Text…"));
    btn_export_csv = new QPushButton(QStringLiteral("Export CSV…"));
    btn_clear_history = new QPushButton(QStringLiteral("Clear History"));
    layout->addLayout(calc::row({btn_copy_selected, btn_export_text, btn_export_csv, btn_clear_history}));
    btn_export_text_left = new QPushButton(QStringLiteral("Export Text to Left Folder"));
    btn_export_csv_left = new QPushButton(QStringLiteral("Export CSV to Left Folder"));
    layout->addLayout(calc::row({btn_export_text_left, btn_export_csv_left}));
    export_status = new QLabel(QStringLiteral("Choose a local or writable cloud folder in the left pane for direct export."));
    export_status->setWordWrap(true);
    // Plain text keeps a status containing angle brackets, such as a folder name, from being read
    // as markup.
    export_status->setTextFormat(Qt::PlainText);
    layout->addWidget(export_status);

    // The lambdas below capture these by value, since they are called long after this function has
    // returned.
    const QString text = QStringLiteral("txt");
    const QString csv = QStringLiteral("csv");
    connect(btn_copy_selected, &QPushButton::clicked, this, &CalcStudio::copy_selected);
    connect(btn_clear_history, &QPushButton::clicked, this, &CalcStudio::clear_history);
    connect(btn_export_text, &QPushButton::clicked, this, [this, text] { export_history(text); });
    connect(btn_export_csv, &QPushButton::clicked, this, [this, csv] { export_history(csv); });
    connect(btn_export_text_left, &QPushButton::clicked, this, [this, text] { export_to_left(text); });
    connect(btn_export_csv_left, &QPushButton::clicked, this, [this, csv] { export_to_left(csv); });
    return group;
}

// Adds the lines straight to the widget and not through _record, which would append each one to
// the stored history again and save. Without preferences the list starts empty.
void CalcStudio::_load_history()
{
    if (!preferences_)
        return;
    for (const QString& stored : std::as_const(preferences_->tallyo_history))
        history_list->addItem(calc::shown_history_line(stored));
}

// Gives every line in the widget, whichever is selected. This can be more than the preferences
// hold: _record trims only the stored list, so 100 loaded lines and 5 new ones export as 105.
QStringList CalcStudio::_visible_history() const
{
    QStringList lines;
    for (int row = 0; row < history_list->count(); ++row)
        lines.append(history_list->item(row)->text());
    return lines;
}

// With no current line the clipboard keeps what it had.
void CalcStudio::copy_selected()
{
    if (const QListWidgetItem* item = history_list->currentItem())
        QApplication::clipboard()->setText(item->text());
}

// Empties both the widget and the stored list. The result line and last_result_ stay, so Copy
// Result still works afterwards.
void CalcStudio::clear_history()
{
    history_list->clear();
    if (!preferences_)
        return;
    preferences_->tallyo_history.clear();
    // A failed save is not reported; the list is already empty.
    (void)preferences_->save();
}

bool CalcStudio::write_history(const QString& path, const QString& kind)
{
    // The old file stays whole until the new one is complete. commit() does
    // not see a failed flush of its buffer (a full disk), so flush first.
    QSaveFile file(path);
    if (file.open(QIODevice::WriteOnly)) {
        const QByteArray content = calc::history_file_content(_visible_history(), kind);
        // The order matters: each step runs only if the one before succeeded, and a short or
        // failed write differs from the content size. If any step fails, commit() is not reached
        // or fails itself, and the existing file is not replaced.
        if (file.write(content) == content.size() && file.flush() && file.commit())
            return true;
    }
    // Reached both when opening fails and when a later step does; the file object is still alive
    // here to supply the reason.
    prompts_->warning(QString::fromLatin1(EXPORT_TITLE), file.errorString());
    return false;
}

void CalcStudio::export_history(const QString& kind)
{
    // Any kind other than "csv" gets the text name and filter.
    const bool csv = kind == u"csv";
    const QString proposed = QDir::home().filePath(csv ? QStringLiteral("Tallyo-history.csv")
                                                       : QStringLiteral("Tallyo-history.txt"));
    const std::optional<QString> path = prompts_->get_save_file_name(
        QString::fromLatin1(EXPORT_DIALOG_TITLE), proposed, csv ? QStringLiteral("CSV files (*.csv)") : QStringLiteral("Text files (*.txt)"));
    // Without a path nothing is written. The kind decides the content, not the extension the user
    // typed.
    if (path)
        write_history(*path, kind);
}

}  // namespace cvn
