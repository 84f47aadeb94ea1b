// Stand-ins for the branding artwork, which does not ship yet. Replacing one
// touches only the line that calls it.
#pragma once

#include <QPixmap>
#include <QString>

namespace cvn {

// No branding artwork ships yet: the launchers show their text only and the
// tool group shows its caption.
QPixmap tool_icon_pixmap_standin(const QString& tool_name, int size);
QPixmap integrated_tools_logo_standin(int width, int height, bool dark);

}  // namespace cvn
