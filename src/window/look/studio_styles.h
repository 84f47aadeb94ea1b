// The Studio pieces of the window's sheet: the launcher group, the swatches,
// the launchers and everything inside a StudioPanel or a StudioWelcomePage,
// coloured by each Studio kind's palette for a preset; and Folivo's main tabs.
#pragma once

#include <QString>

namespace cvn {

// The global Studio rules, then the per-kind rules for convert, edit, image,
// zip and calc in that order (ocean for a name that is no preset).
QString studio_styles(bool dark = false, const QString& preset = QStringLiteral("ocean"));

// Folivo's "pages" and "forms" main-tab buttons inside an edit panel.
QString folivo_tab_styles(bool dark = false);

}  // namespace cvn
