/*
 * Keeps a pair of step buttons in step with what the spin box can do, by refreshing them on each
 * value change and after each limit or wrapping change made here.
 */
#include "cvn/ui/studio_spin_box.h"

#include "cvn/ui/private/step_button_pair.h"
#include "cvn/ui/studio_metrics.h"

namespace cvn::ui {

StudioSpinBox::StudioSpinBox(QWidget* parent)
    : QSpinBox(parent), steps_(new StepButtonPair(this, [this] { return stepEnabled(); }))
{
    setMinimumHeight(STUDIO_FIELD_MIN_HEIGHT);
    connect(this, &QSpinBox::valueChanged, steps_, &StepButtonPair::refresh);
}

QSize StudioSpinBox::sizeHint() const
{
    return studio_field_hint(QSpinBox::sizeHint());
}

StudioStepButton* StudioSpinBox::up_button() const
{
    return steps_->up_button();
}

StudioStepButton* StudioSpinBox::down_button() const
{
    return steps_->down_button();
}

void StudioSpinBox::setRange(int minimum, int maximum)
{
    // With the value at 10, raising the maximum from 10 to 20 sends no valueChanged, yet stepping
    // up becomes possible; hence the explicit refresh.
    QSpinBox::setRange(minimum, maximum);
    steps_->refresh();
}

void StudioSpinBox::setMinimum(int minimum)
{
    QSpinBox::setMinimum(minimum);
    steps_->refresh();
}

void StudioSpinBox::setMaximum(int maximum)
{
    QSpinBox::setMaximum(maximum);
    steps_->refresh();
}

void StudioSpinBox::setWrapping(bool wrapping)
{
    QSpinBox::setWrapping(wrapping);
    steps_->refresh();
}

}  // namespace cvn::ui
