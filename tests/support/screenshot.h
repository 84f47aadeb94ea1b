// Pictures of widgets as the user sees them, saved into the build tree so that
// a person can look at them.
#pragma once

#include <QImage>
#include <QString>

class QWidget;

namespace cvn::test {

// The folder the pictures go to: "screenshots" in the build tree.
QString screenshot_folder();

// Shows `widget`, waits until it is on screen and captures it: from the screen
// on a real display (xcb, e.g. under xvfb-run), rendered by the widget
// elsewhere. Saves the picture as "<name>.png" in screenshot_folder() and
// returns it; a null image when the widget never appeared or saving failed.
QImage save_screenshot(QWidget& widget, const QString& name);

}  // namespace cvn::test
