// Stand-ins for pieces of the window that are built elsewhere: the colour
// preset swatches with their presets, and the branding artwork. Each keeps the
// object names, properties and texts that the layout and the style sheet rely
// on, so that replacing one touches only the line that creates it.
#pragma once

#include <QPixmap>
#include <QPushButton>
#include <QString>

namespace cvn {

// A colour preset swatch: a filled circle in the preset's colour, ringed white
// while checked. Clicking it does not change its check; whoever applies the
// preset checks the swatch of the preset in force.
class PresetSwatchStandIn : public QPushButton {
    Q_OBJECT

public:
    PresetSwatchStandIn(const QString& preset, const QColor& fill, const QColor& ring,
                        QWidget* parent = nullptr);

    const QString& preset() const { return preset_; }

protected:
    void nextCheckState() override;
    void paintEvent(QPaintEvent* event) override;

private:
    QString preset_;
    QColor fill_;
    QColor ring_;
};

// No branding artwork ships yet: the launchers show their text only and the
// tool group shows its caption.
QPixmap tool_icon_pixmap_standin(const QString& tool_name, int size);
QPixmap integrated_tools_logo_standin(int width, int height, bool dark);

}  // namespace cvn
