/*
 * Arranges widgets handed in by the caller in a five-column grid and moves the file name to a
 * second line when the row is narrow. The constructor prepares the fields and makes the first
 * layout; after that resizeEvent passes the wanted state to reflow, which acts only on a change.
 * Separately, follow_focus listens to focus changes in the whole application and takes a field's
 * hint away or puts it back. The caller's widgets are held through guards, because they may be
 * destroyed before the row.
 */
#include "cvn/ui/output_row.h"

#include <QApplication>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QResizeEvent>

namespace cvn::ui {
namespace {

constexpr int ROW_SPACING = 6;
// Vertical room between the two lines when wrapped.
constexpr int WRAPPED_LINE_SPACING = 32;
constexpr int PATH_MIN_WIDTH = 60;
constexpr int BUTTON_MIN_WIDTH = 112;
constexpr int FILENAME_MIN_WIDTH = 110;
// Folder label, path, button, file name label and file name, in this order when on one line.
constexpr int COLUMNS = 5;

}  // namespace

OutputRow::OutputRow(QLineEdit* path, QPushButton* button, QLineEdit* filename, QWidget* parent)
    : QWidget(parent), path_(path), button_(button), filename_(filename)
{
    folder_label_ = new QLabel(QStringLiteral("Output Folder:"), this);
    filename_label_ = new QLabel(QStringLiteral("Filename:"), this);
    const auto add_hint = [this](QLineEdit* field, const QString& hint) {
        field->clear();
        field->setPlaceholderText(hint);
        field->setToolTip(hint);
        hints_.append({QPointer<QObject>(field), hint});
    };
    add_hint(path, QStringLiteral("Select folder from left pane"));
    if (filename)
        add_hint(filename, QStringLiteral("Enter a file name"));
    connect(qApp, &QApplication::focusChanged, this, &OutputRow::follow_focus);

    path->setMinimumWidth(PATH_MIN_WIDTH);
    path->setReadOnly(true);
    // Ignored takes the width from the grid's stretch instead of the field's size hint; the
    // minimum width still holds.
    path->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    // A long path may not fit the field, so the tool tip shows it whole.
    connect(path, &QLineEdit::textChanged, path, &QLineEdit::setToolTip);
    button->setText(QStringLiteral("Use Left Folder"));
    button->setMinimumWidth(BUTTON_MIN_WIDTH);
    if (filename) {
        filename->setMinimumWidth(FILENAME_MIN_WIDTH);
        filename->setMaximumWidth(QWIDGETSIZE_MAX);
        filename->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    } else {
        filename_label_->hide();
    }

    grid_ = new QGridLayout(this);
    grid_->setContentsMargins(0, 0, 0, 0);
    grid_->setSpacing(ROW_SPACING);
    reflow(false);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Maximum);
}

void OutputRow::reflow(bool wrapped)
{
    // An empty wrapped_ equals neither true nor false, so the constructor's reflow(false) does lay
    // out the row. Later calls with the same state end here.
    if (wrapped_ == wrapped)
        return;
    wrapped_ = wrapped;
    grid_->setVerticalSpacing(wrapped ? WRAPPED_LINE_SPACING : ROW_SPACING);
    for (QWidget* widget : {static_cast<QWidget*>(folder_label_), static_cast<QWidget*>(path_.data()),
                            static_cast<QWidget*>(button_.data()), static_cast<QWidget*>(filename_label_),
                            static_cast<QWidget*>(filename_.data())}) {
        if (widget)
            grid_->removeWidget(widget);
    }
    // Stretch belongs to the column, not the widget: left alone, column 4 would still claim width
    // after the file name has moved down.
    for (int column = 0; column < COLUMNS; ++column)
        grid_->setColumnStretch(column, 0);
    grid_->addWidget(folder_label_, 0, 0);
    if (path_)
        grid_->addWidget(path_, 0, 1);
    if (button_)
        grid_->addWidget(button_, 0, 2);
    grid_->setColumnStretch(1, 3);
    if (!filename_)
        return;
    if (wrapped) {
        grid_->addWidget(filename_label_, 1, 0);
        // Spans columns 1 and 2, below both the path and the button.
        grid_->addWidget(filename_, 1, 1, 1, 2);
    } else {
        grid_->addWidget(filename_label_, 0, 3);
        grid_->addWidget(filename_, 0, 4);
        // Against the path's stretch of 3, spare width is shared about 3 to 2.
        grid_->setColumnStretch(4, 2);
    }
}

void OutputRow::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // A width of 649 wraps, 650 does not.
    reflow(event->size().width() < OUTPUT_ROW_WRAP_WIDTH);
}

void OutputRow::follow_focus(QWidget* old_widget, QWidget* now)
{
    // A field being destroyed gives its focus away from ~QWidget, when it is
    // no longer a line edit but its guard is not yet cleared: the casts tell,
    // and the guards are compared as plain objects.
    QLineEdit* lost = qobject_cast<QLineEdit*>(old_widget);
    QLineEdit* gained = qobject_cast<QLineEdit*>(now);
    for (const auto& [field, hint] : std::as_const(hints_)) {
        if (!field)
            continue;
        if (gained && field == gained)
            gained->setPlaceholderText(QString());
        else if (lost && field == lost && lost->text().isEmpty())
            lost->setPlaceholderText(hint);
    }
}

}  // namespace cvn::ui
