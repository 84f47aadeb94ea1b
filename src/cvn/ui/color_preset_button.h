// The round swatch of one colour preset in the window's top row. Clicking it
// does not change its check by itself: whoever applies the preset checks the
// swatch of the preset in force.
#pragma once

#include <QPushButton>
#include <QString>

namespace cvn::ui {

class ColorPresetButton : public QPushButton {
    Q_OBJECT

public:
    // `preset` must be one of COLOR_PRESETS.
    explicit ColorPresetButton(const QString& preset, QWidget* parent = nullptr);

    const QString& preset() const { return preset_; }

protected:
    void nextCheckState() override;
    void paintEvent(QPaintEvent* event) override;

private:
    QString preset_;
};

}  // namespace cvn::ui
