// The two step buttons a Studio spin box or date edit carries instead of Qt's
// own: placed at the right end inside the border on every resize, and enabled
// from the box's own step test whenever the owner asks and when the box is
// enabled or disabled.
#pragma once

#include <QAbstractSpinBox>
#include <QObject>

#include <functional>

namespace cvn::ui {

class StudioStepButton;

// A date edit's calendar button takes this much room beside the step buttons
// (the sheet's 77 px of right padding instead of 55 px).
inline constexpr int CALENDAR_BUTTON_ROOM = 22;

class StepButtonPair : public QObject {
    Q_OBJECT

public:
    // `steps` answers which way the box can step now (its stepEnabled()).
    StepButtonPair(QAbstractSpinBox* box, std::function<QAbstractSpinBox::StepEnabled()> steps);

    StudioStepButton* up_button() const { return up_; }
    StudioStepButton* down_button() const { return down_; }

    // Enables each button when the box is enabled and can step that way.
    void refresh();
    // Re-checks after one turn of the event loop, for changes the box itself
    // takes in only then.
    void refresh_later();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void place();

    QAbstractSpinBox* box_;
    std::function<QAbstractSpinBox::StepEnabled()> steps_;
    StudioStepButton* up_;
    StudioStepButton* down_;
};

}  // namespace cvn::ui
