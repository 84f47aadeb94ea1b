/*
 * Puts two child buttons on a spin box, wires their clicks to its own stepping, and keeps their
 * place and enabled state matched to it. An event filter on the box places them again on a resize
 * and tests them again on an enabled change. A changed value or range reaches them only when the
 * owner calls refresh() or refresh_later().
 */
#include "cvn/ui/private/step_button_pair.h"

#include "cvn/ui/studio_step_button.h"

#include <QDateTimeEdit>
#include <QEvent>
#include <QTimer>

#include <utility>

namespace cvn::ui {
namespace {

constexpr QSize STEP_BUTTON_SIZE(21, 22);
// From the box's right edge to each button's left edge; the sheet leaves
// 55 px of right padding for them.
constexpr int UP_BUTTON_INSET = 49;
constexpr int DOWN_BUTTON_INSET = 25;

}  // namespace

StepButtonPair::StepButtonPair(QAbstractSpinBox* box, std::function<QAbstractSpinBox::StepEnabled()> steps)
    : QObject(box),
      box_(box),
      steps_(std::move(steps)),
      up_(new StudioStepButton(StudioStepButton::Direction::up, box)),
      down_(new StudioStepButton(StudioStepButton::Direction::down, box))
{
    box->setButtonSymbols(QAbstractSpinBox::NoButtons);
    connect(up_, &QToolButton::clicked, box, &QAbstractSpinBox::stepUp);
    connect(down_, &QToolButton::clicked, box, &QAbstractSpinBox::stepDown);
    box->installEventFilter(this);
    place();
    // This already calls `steps`, so the function must be usable when the pair is constructed.
    refresh();
}

void StepButtonPair::refresh()
{
    const QAbstractSpinBox::StepEnabled steps = steps_();
    up_->setEnabled(box_->isEnabled() && steps.testFlag(QAbstractSpinBox::StepUpEnabled));
    down_->setEnabled(box_->isEnabled() && steps.testFlag(QAbstractSpinBox::StepDownEnabled));
}

void StepButtonPair::refresh_later()
{
    QTimer::singleShot(0, this, &StepButtonPair::refresh);
}

bool StepButtonPair::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == box_) {
        if (event->type() == QEvent::Resize)
            place();
        else if (event->type() == QEvent::EnabledChange)
            refresh();
    }
    // The events are only observed: the base filter returns false, so the box still handles them.
    return QObject::eventFilter(watched, event);
}

void StepButtonPair::place()
{
    const auto* date_edit = qobject_cast<const QDateTimeEdit*>(box_);
    // Without a calendar the up button covers 49 to 28 px from the right edge and the down button
    // 25 to 4 px; with one, both move 22 px left.
    const int shift = date_edit && date_edit->calendarPopup() ? CALENDAR_BUTTON_ROOM : 0;
    const int top = (box_->height() - STEP_BUTTON_SIZE.height()) / 2;
    up_->setGeometry(QRect(QPoint(box_->width() - UP_BUTTON_INSET - shift, top), STEP_BUTTON_SIZE));
    down_->setGeometry(QRect(QPoint(box_->width() - DOWN_BUTTON_INSET - shift, top), STEP_BUTTON_SIZE));
}

}  // namespace cvn::ui
