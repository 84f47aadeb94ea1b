// The up or down button of a Studio spin box or date edit: the sheet's
// tool-button background with a small painted triangle.
#pragma once

#include <QToolButton>

namespace cvn::ui {

class StudioStepButton : public QToolButton {
    Q_OBJECT

public:
    enum class Direction { up, down };

    explicit StudioStepButton(Direction direction, QWidget* parent = nullptr);

    Direction direction() const { return direction_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    Direction direction_;
};

}  // namespace cvn::ui
