// The colour data every themed widget shares: the three colour presets, the
// Studio kinds with their palettes, and the blend that tints a palette toward
// a preset.
#pragma once

#include <QString>

#include <array>

namespace cvn::ui {

struct ColorPreset {
    const char* name;
    const char* preview;        // the swatch's fill
    const char* light_surface;  // launcher group and pane tint, light theme
    const char* dark_surface;   // the same, dark theme
    const char* border;         // swatch ring, launcher group border, pane border tint
    const char* mix;            // what Studio palettes blend toward; nullptr for none
};

// In the order the swatches stand.
inline constexpr std::array<ColorPreset, 3> COLOR_PRESETS{{
    {"ocean", "#159fc4", "#e5f4f8", "#18343d", "#1687a7", nullptr},
    {"sunset", "#e66f55", "#faece7", "#422b2d", "#c75b49", "#e76f51"},
    {"forest", "#31945b", "#e7f3e9", "#20382b", "#287a4a", "#2f855a"},
}};

// What a status message says, and so the colours it is shown in.
enum class StatusKind {
    // Done, or a plain notice.
    success,
    // Something the user stopped or should look at: a cancel, a slow service.
    warning,
    // Something that did not happen.
    failure,
};

// The status line's box in one look.
struct StatusColours {
    const char* background;
    const char* text;
    const char* border;
};

inline constexpr StatusColours STATUS_PROCESSING_COLOURS{"#ed982f", "#302008", "#a85c0b"};
// The same in both themes: the box carries its own background.
const StatusColours& status_colours(StatusKind kind);

// The preset called `name`, or nullptr.
const ColorPreset* find_color_preset(const QString& name);
// The preset called `name`; ocean for a name that is none.
const ColorPreset& color_preset_or_ocean(const QString& name);

// Each of red, green and blue moved `amount` of the way from `first` to
// `second`, rounded, as "#rrggbb"; `first` unchanged when `second` is empty.
QString _mix(const QString& first, const QString& second, double amount);

// One Studio kind's colours.
struct StudioPalette {
    QString accent;
    QString deep;
    QString light;
    QString workspace_light;
    QString section_light;
    QString secondary_light;
    QString secondary_hover_light;
    QString secondary_pressed_light;
    QString workspace_dark;
    QString section_dark;
    QString primary_dark;
    QString secondary_dark;
    QString secondary_hover_dark;
    QString secondary_pressed_dark;
};

// The Studio kinds in their fixed order, each with the object name of the
// launcher that opens it.
struct StudioKind {
    const char* kind;
    const char* launcher;
};
inline constexpr std::array<StudioKind, 5> STUDIO_LAUNCHERS{{
    {"convert", "DocumentToolButton"},
    {"edit", "EditToolButton"},
    {"image", "ImageToolButton"},
    {"zip", "ArchiveToolButton"},
    {"calc", "CalcToolButton"},
}};

// The kind's palette blended toward the preset's mix colour (none for ocean,
// or a name that is no preset). Throws std::out_of_range for an unknown kind.
StudioPalette studio_palette(const QString& kind, const QString& preset = QStringLiteral("ocean"));

}  // namespace cvn::ui
