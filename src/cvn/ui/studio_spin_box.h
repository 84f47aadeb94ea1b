// A spin box with the Studio step buttons in place of Qt's own. Its range,
// minimum, maximum and wrapping are set through it, so that the buttons
// follow at once.
#pragma once

#include <QSpinBox>

namespace cvn::ui {

class StepButtonPair;
class StudioStepButton;

class StudioSpinBox : public QSpinBox {
    Q_OBJECT

public:
    explicit StudioSpinBox(QWidget* parent = nullptr);

    // At least 32 high.
    QSize sizeHint() const override;

    StudioStepButton* up_button() const;
    StudioStepButton* down_button() const;

    // Each re-checks the step buttons after the change.
    void setRange(int minimum, int maximum);
    void setMinimum(int minimum);
    void setMaximum(int maximum);
    void setWrapping(bool wrapping);

private:
    StepButtonPair* steps_;
};

}  // namespace cvn::ui
