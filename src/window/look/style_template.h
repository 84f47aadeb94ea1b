// Style sheet templates whose colours are named "@slot"s, filled from one
// theme's column, so that every piece keeps its metrics in both themes.
#pragma once

#include <QHash>
#include <QString>

namespace cvn {

using StyleColours = QHash<QString, QString>;

// One named colour slot with its value in each theme.
struct ThemeColour {
    const char* slot;
    const char* light;
    const char* dark;
};

// The light or the dark value of every slot in [first, last).
StyleColours theme_column(const ThemeColour* first, const ThemeColour* last, bool dark);

// The template with every "@slot" replaced by its colour. A slot without a
// colour is a fault in the template, not in anything the user did: it throws
// std::logic_error.
QString fill_style_template(const char* sheet_template, const StyleColours& colours);

}  // namespace cvn
