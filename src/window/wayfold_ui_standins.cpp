#include "window/wayfold_ui_standins.h"

namespace cvn {

QPixmap tool_icon_pixmap_standin(const QString&, int)
{
    return {};
}

QPixmap integrated_tools_logo_standin(int, int, bool)
{
    return {};
}

}  // namespace cvn
