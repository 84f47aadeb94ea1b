#include "cvn/ui/studio_date_edit.h"

#include "cvn/ui/private/step_button_pair.h"
#include "cvn/ui/studio_metrics.h"

#include <QLineEdit>

namespace cvn::ui {
namespace {

// Qt sizes a date edit with a calendar button as a combo box, which leaves
// out the room the step buttons move aside for.
QSize date_edit_hint(const QDateTimeEdit& edit, QSize hint)
{
    if (edit.calendarPopup())
        hint.rwidth() += CALENDAR_BUTTON_ROOM;
    return studio_field_hint(hint);
}

// The buttons follow the section that can step: the date or time changing
// changes what can step at once, while the section under the cursor is known
// to the edit only after the line edit's own signal has been handled.
void follow_sections(QDateTimeEdit* edit, QLineEdit* line, StepButtonPair* steps)
{
    edit->setMinimumHeight(STUDIO_FIELD_MIN_HEIGHT);
    QObject::connect(edit, &QDateTimeEdit::dateTimeChanged, steps, &StepButtonPair::refresh);
    QObject::connect(line, &QLineEdit::cursorPositionChanged, steps, &StepButtonPair::refresh_later);
    QObject::connect(line, &QLineEdit::selectionChanged, steps, &StepButtonPair::refresh_later);
}

}  // namespace

StudioDateEdit::StudioDateEdit(QDate date, QWidget* parent)
    : QDateEdit(date, parent), steps_(new StepButtonPair(this, [this] { return stepEnabled(); }))
{
    follow_sections(this, lineEdit(), steps_);
}

QSize StudioDateEdit::sizeHint() const
{
    return date_edit_hint(*this, QDateEdit::sizeHint());
}

StudioStepButton* StudioDateEdit::up_button() const
{
    return steps_->up_button();
}

StudioStepButton* StudioDateEdit::down_button() const
{
    return steps_->down_button();
}

StudioDateTimeEdit::StudioDateTimeEdit(const QDateTime& date_time, QWidget* parent)
    : QDateTimeEdit(date_time, parent), steps_(new StepButtonPair(this, [this] { return stepEnabled(); }))
{
    follow_sections(this, lineEdit(), steps_);
}

QSize StudioDateTimeEdit::sizeHint() const
{
    return date_edit_hint(*this, QDateTimeEdit::sizeHint());
}

StudioStepButton* StudioDateTimeEdit::up_button() const
{
    return steps_->up_button();
}

StudioStepButton* StudioDateTimeEdit::down_button() const
{
    return steps_->down_button();
}

}  // namespace cvn::ui
