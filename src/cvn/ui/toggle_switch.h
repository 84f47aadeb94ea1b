// A painted on/off switch (Dark Mode, Auto Launch): a rounded track with a
// knob that sits right when checked. The whole widget is the click target.
#pragma once

#include <QCheckBox>

namespace cvn::ui {

class ToggleSwitch : public QCheckBox {
    Q_OBJECT

public:
    // Tool tip "Toggle dark mode" and accessible name "Dark mode" until the
    // owner gives it others.
    explicit ToggleSwitch(QWidget* parent = nullptr);

    QSize minimumSizeHint() const override;

protected:
    bool hitButton(const QPoint& pos) const override;
    void paintEvent(QPaintEvent* event) override;
};

}  // namespace cvn::ui
