// The window's style sheet for either theme and any colour preset. Every piece
// is one template of rules whose colours are named slots, filled from the
// light or the dark column, so the two themes differ in colours only and
// switching never changes a size hint.
#pragma once

#include <QString>

namespace cvn {

// The whole sheet: pane feedback, shared geometry, the theme's colours, the
// Studio piece (studio_styles.h), then Folivo's main tabs.
QString window_stylesheet(bool dark, const QString& preset);

// The pane frames: idle, hovered and active borders and backgrounds, the last
// two tinted by the preset (ocean for a name that is no preset).
QString pane_feedback_styles(bool dark = false, const QString& preset = QStringLiteral("ocean"));

}  // namespace cvn
