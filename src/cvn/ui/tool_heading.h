// The heading at the top of every Studio: its name above its subtitle, both
// centred, coloured by the Studio's kind through the sheet.
#pragma once

#include <QString>

class QWidget;

namespace cvn::ui {

// A widget named StudioHeader holding the title label (StudioTitle, 19 px,
// weight 600) above the subtitle (11 px). Both texts are shown as typed.
QWidget* tool_heading(const QString& title, const QString& subtitle);

}  // namespace cvn::ui
