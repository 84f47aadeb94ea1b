/*
 * Sets up a checkable push button of fixed size and marks it with `studioTool`, a property that
 * style sheet rules can select on.
 */
#include "cvn/ui/studio_tool_button.h"

namespace cvn::ui {
namespace {

constexpr QSize LAUNCHER_SIZE{112, 30};
constexpr QSize LAUNCHER_ICON_SIZE{18, 18};

}  // namespace

StudioToolButton::StudioToolButton(const QString& tool_name, const QPixmap& icon, QWidget* parent)
    : QPushButton(tool_name, parent)
{
    setCheckable(true);
    setCursor(Qt::PointingHandCursor);
    setFixedSize(LAUNCHER_SIZE);
    setProperty("studioTool", true);
    if (!icon.isNull()) {
        setIcon(QIcon(icon));
        // Artwork of 20 px is scaled down to 18.
        setIconSize(LAUNCHER_ICON_SIZE);
    }
}

}  // namespace cvn::ui
