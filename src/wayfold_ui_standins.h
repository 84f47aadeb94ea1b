// Stand-ins for pieces of the window that are built elsewhere: the title bar
// with its theme colours and wordmark artwork, the colour preset swatches with
// their presets, and the branding artwork. Each keeps the object names,
// properties and texts that the layout and the style sheet rely on, so that
// replacing one touches only the line that creates it.
#pragma once

#include <QPixmap>
#include <QPushButton>
#include <QString>
#include <QWidget>

class QLabel;

namespace cvn {

// The frameless window's title bar with text in place of the wordmark art:
// "Corvane", the version, and Minimize, Maximize and Close. Dragging it moves
// the window; a double-click maximizes or restores it.
class TitleBarStandIn : public QWidget {
    Q_OBJECT

public:
    explicit TitleBarStandIn(QWidget* window);

    QLabel* wordmark = nullptr;
    QLabel* version = nullptr;
    QPushButton* minimize_button = nullptr;
    QPushButton* maximize_button = nullptr;
    QPushButton* close_button = nullptr;

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void toggle_maximized();
    void sync_maximize_button();
};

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
