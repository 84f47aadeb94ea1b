// The window's light look in the ocean colours: one style sheet keyed on the
// object names and dynamic properties of the window's widgets. The colour
// presets and the dark theme build on the same names when they arrive.
#pragma once

#include <QString>

namespace cvn {

QString window_light_stylesheet();

}  // namespace cvn
