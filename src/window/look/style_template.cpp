/*
 * Turns a table of theme colours into a lookup by slot name, then rebuilds a style sheet from left
 * to right, copying the text between slots and putting each slot's colour in its place.
 */
#include "window/look/style_template.h"

#include <QRegularExpression>

#include <stdexcept>

namespace cvn {

StyleColours theme_column(const ThemeColour* first, const ThemeColour* last, bool dark)
{
    StyleColours colours;
    for (const ThemeColour* colour = first; colour != last; ++colour)
        colours.insert(QLatin1String(colour->slot), QLatin1String(dark ? colour->dark : colour->light));
    return colours;
}

QString fill_style_template(const char* sheet_template, const StyleColours& colours)
{
    // Greedy, so "@selection_text" is read as one name and not as "@selection" followed by
    // "_text".
    static const QRegularExpression slot(QStringLiteral("@([a-z0-9_]+)"));
    const QString sheet = QLatin1String(sheet_template);
    QString filled;
    qsizetype copied = 0;
    for (auto matches = slot.globalMatch(sheet); matches.hasNext();) {
        const QRegularExpressionMatch match = matches.next();
        const auto colour = colours.constFind(match.captured(1));
        if (colour == colours.cend())
            throw std::logic_error("style sheet slot without a colour: " + match.captured(1).toStdString());
        filled += QStringView(sheet).mid(copied, match.capturedStart() - copied);
        filled += *colour;
        copied = match.capturedEnd();
    }
    // The text after the last slot; a template without slots is copied whole here.
    filled += QStringView(sheet).mid(copied);
    return filled;
}

}  // namespace cvn
