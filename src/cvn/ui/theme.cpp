/*
 * Looks up presets, Studio palettes and status colours in constant tables. studio_palette finds
 * the kind's row, asks color_preset_or_ocean for the preset's mix colour and sends the row's
 * fourteen colours through _mix, the large areas with a stronger blend than the details. An
 * unknown preset name ends as ocean, while an unknown kind is an error.
 */
#include "cvn/ui/theme.h"

#include <QColor>

#include <cmath>
#include <stdexcept>

namespace cvn::ui {
namespace {

// A row of the palette table as written; the order of StudioPalette's fields.
struct PaletteRow {
    const char* kind;
    // studio_palette fills StudioPalette from these by position, so two colours swapped here would
    // land in each other's fields without a compile error.
    std::array<const char*, 14> colours;
};

constexpr std::array<PaletteRow, 5> STUDIO_PALETTES{{
    {"convert", {"#2563eb", "#1d4ed8", "#60a5fa", "#e7f0fc", "#d5e5fa", "#dbeafe", "#bfdbfe", "#93c5fd",
                 "#1e3049", "#24405f", "#3678dc", "#29466b", "#315783", "#1e3a5f"}},
    {"edit", {"#0d9488", "#0f766e", "#2dd4bf", "#e2f3f1", "#cceae7", "#d2f0ed", "#b7e5df", "#8dd6ce",
              "#1b3739", "#21494a", "#168f86", "#285150", "#306461", "#1d4745"}},
    {"image", {"#9333ea", "#7e22ce", "#c084fc", "#f0e8fa", "#e4d5f6", "#eadcf8", "#dcc4f3", "#c9a4eb",
               "#342a46", "#44335b", "#8b45ca", "#4c3c61", "#5d4877", "#402f55"}},
    {"zip", {"#d97706", "#b45309", "#fbbf24", "#f8eedc", "#f3dfbd", "#f5e7ca", "#efd69f", "#e7bd6b",
             "#3c3325", "#514229", "#c47b17", "#57472c", "#6b5631", "#493a25"}},
    {"calc", {"#4f46e5", "#3730a3", "#818cf8", "#eaeafa", "#dcdcf7", "#e2e1fb", "#cac8f5", "#aaa7ed",
              "#262745", "#30335c", "#5b58cb", "#343660", "#424477", "#2d2f55"}},
}};

// Workspace and section colours cover large areas, so they take more of the tint.
constexpr double AREA_BLEND = 0.18;
constexpr double DETAIL_BLEND = 0.12;

}  // namespace

const ColorPreset* find_color_preset(const QString& name)
{
    for (const ColorPreset& preset : COLOR_PRESETS) {
        if (name == QLatin1String(preset.name))
            return &preset;
    }
    return nullptr;
}

const ColorPreset& color_preset_or_ocean(const QString& name)
{
    const ColorPreset* preset = find_color_preset(name);
    // The front entry is the fallback, so ocean has to stay first in COLOR_PRESETS.
    return preset ? *preset : COLOR_PRESETS.front();
}

QString _mix(const QString& first, const QString& second, double amount)
{
    if (second.isEmpty())
        return first;
    const QColor a(first);
    const QColor b(second);
    const auto channel = [amount](int x, int y) {
        // For #2563eb toward #e76f51 by 0.12, red is 37 * 0.88 + 231 * 0.12 = 60.28, so 60; green
        // comes to 100 and blue to 217, giving #3c64d9.
        return static_cast<int>(std::lround(x * (1 - amount) + y * amount));
    };
    return QColor(channel(a.red(), b.red()), channel(a.green(), b.green()), channel(a.blue(), b.blue()))
        .name(QColor::HexRgb);
}

StudioPalette studio_palette(const QString& kind, const QString& preset)
{
    const PaletteRow* row = nullptr;
    for (const PaletteRow& candidate : STUDIO_PALETTES) {
        if (kind == QLatin1String(candidate.kind))
            row = &candidate;
    }
    if (!row)
        throw std::out_of_range("unknown Studio kind: " + kind.toStdString());
    const char* mix = color_preset_or_ocean(preset).mix;
    // A preset without a mix colour gives an empty string here, and _mix then returns the table's
    // colours as written.
    const QString toward = mix ? QLatin1String(mix) : QString();
    const auto area = [&](std::size_t i) { return _mix(QLatin1String(row->colours[i]), toward, AREA_BLEND); };
    const auto detail = [&](std::size_t i) { return _mix(QLatin1String(row->colours[i]), toward, DETAIL_BLEND); };
    // Indexes 3, 4, 8 and 9 are the workspace and section colours, light then dark.
    return {detail(0), detail(1), detail(2), area(3),   area(4),   detail(5),  detail(6),
            detail(7), area(8),   area(9),   detail(10), detail(11), detail(12), detail(13)};
}

const StatusColours& status_colours(StatusKind kind)
{
    // Static, because the function returns a reference that must outlive the call.
    static constexpr StatusColours SUCCESS{"#19804e", "#ffffff", "#105c36"};
    // Pale yellow, apart from the amber of a running operation.
    static constexpr StatusColours WARNING{"#f6d365", "#3d2c00", "#b8860b"};
    // The red of the title bar's close button.
    static constexpr StatusColours FAILURE{"#c42b1c", "#ffffff", "#9f2318"};
    switch (kind) {
    case StatusKind::warning: return WARNING;
    case StatusKind::failure: return FAILURE;
    case StatusKind::success: break;
    }
    // Also the answer for a value outside the enumerators.
    return SUCCESS;
}

}  // namespace cvn::ui
