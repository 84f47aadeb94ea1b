// A check box that draws its own rounded box and tick, so it looks the same
// on every desktop and in both themes.
#pragma once

#include <QCheckBox>

namespace cvn::ui {

class StudioCheckBox : public QCheckBox {
    Q_OBJECT

public:
    explicit StudioCheckBox(const QString& text, QWidget* parent = nullptr);

    // The text's advance plus 29 wide, 30 high.
    QSize sizeHint() const override;

protected:
    // The whole widget answers a click, not only the painted box.
    bool hitButton(const QPoint& position) const override;
    void paintEvent(QPaintEvent* event) override;
};

}  // namespace cvn::ui
