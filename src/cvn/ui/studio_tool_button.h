// A launcher of the bottom row's tool group: a checkable button named after its
// tool, with the tool's icon when the artwork has one.
#pragma once

#include <QPixmap>
#include <QPushButton>

namespace cvn::ui {

class StudioToolButton : public QPushButton {
    Q_OBJECT

public:
    // `icon` is the tool's artwork at 20 px; a null pixmap leaves the button
    // with its text only.
    StudioToolButton(const QString& tool_name, const QPixmap& icon, QWidget* parent = nullptr);
};

}  // namespace cvn::ui
