#include "window/locations/settings_button_colours.h"

#include <algorithm>

namespace cvn {
namespace {

// The colours every group shares, dark then light.
struct SharedColours {
    const char* text;
    const char* focus_border;
    const char* disabled_background;
    const char* disabled_text;
};

constexpr SharedColours DARK_SHARED{"#f5f7fa", "#e6edf5", "#343e48", "#a2acb7"};
constexpr SharedColours LIGHT_SHARED{"#182533", "#233e58", "#edf0f3", "#637080"};
constexpr char DISABLED_BORDER[] = "#596573";

}  // namespace

const ButtonColours& settings_button_colours(const QString& group, bool dark)
{
    const auto& table = dark ? BUTTON_COLOURS : LIGHT_BUTTON_COLOURS;
    const auto found = std::find_if(table.begin(), table.end(), [&group](const ButtonColours& colours) {
        return group == QLatin1String(colours.group);
    });
    return found != table.end() ? *found : table.back();
}

QString settings_button_sheet(const QString& group, bool dark)
{
    const ButtonColours& colours = settings_button_colours(group, dark);
    const SharedColours& shared = dark ? DARK_SHARED : LIGHT_SHARED;
    // The focus border is 1 px wider, so the inner space shrinks by as much and
    // the text does not move. The window's fixed button height would come on
    // top of the inner space, so one line of its 13 px text is the minimum here.
    return QStringLiteral(
               "QPushButton { background-color: %1; color: %2; border: 1px solid %3; border-radius: 7px;"
               " padding: 9px 8px; min-height: 16px; }\n"
               "QPushButton:hover { background-color: %4; }\n"
               "QPushButton:pressed { background-color: %5; }\n"
               "QPushButton:focus { border: 2px solid %6; padding: 8px 7px; }\n"
               "QPushButton:disabled { background-color: %7; color: %8; border: 1px solid %9; }\n")
        .arg(QLatin1String(colours.background), QLatin1String(shared.text), QLatin1String(colours.border),
             QLatin1String(colours.hover), QLatin1String(colours.pressed), QLatin1String(shared.focus_border),
             QLatin1String(shared.disabled_background), QLatin1String(shared.disabled_text),
             QLatin1String(DISABLED_BORDER));
}

}  // namespace cvn
