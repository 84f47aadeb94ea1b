// The colours of the settings dialog's buttons: four groups (locations,
// folders, cloud, neutral), each with its own colours in the dark and the
// light theme, and the states every group shares.
#pragma once

#include <QString>

#include <array>

namespace cvn {

// The dynamic property naming a button's group; its value is a group name.
inline constexpr char SETTINGS_BUTTON_GROUP_PROPERTY[] = "settingsButtonGroup";

inline constexpr char LOCATIONS_GROUP[] = "locations";
inline constexpr char FOLDERS_GROUP[] = "folders";
inline constexpr char CLOUD_GROUP[] = "cloud";
inline constexpr char NEUTRAL_GROUP[] = "neutral";

struct ButtonColours {
    const char* group;
    const char* background;
    const char* hover;
    const char* pressed;
    const char* border;
};

inline constexpr std::array<ButtonColours, 4> BUTTON_COLOURS{{
    {LOCATIONS_GROUP, "#245878", "#2c678d", "#19435e", "#83bee3"},
    {FOLDERS_GROUP, "#75501e", "#865d25", "#593b14", "#e1bc76"},
    {CLOUD_GROUP, "#624479", "#74538e", "#4b325e", "#c9a6e0"},
    {NEUTRAL_GROUP, "#4e5864", "#616c79", "#3b444f", "#a7b3c2"},
}};

inline constexpr std::array<ButtonColours, 4> LIGHT_BUTTON_COLOURS{{
    {LOCATIONS_GROUP, "#c7e5fa", "#b0daf6", "#97c9ed", "#4c83a8"},
    {FOLDERS_GROUP, "#f8dfaa", "#f1d18e", "#e8c174", "#a77b2f"},
    {CLOUD_GROUP, "#e6cff5", "#d9b8ed", "#cda2e3", "#9166ad"},
    {NEUTRAL_GROUP, "#e1e6ec", "#d2dae3", "#bdc8d5", "#78899c"},
}};

// The colours of `group` in the theme; an unknown group gets neutral's.
const ButtonColours& settings_button_colours(const QString& group, bool dark);

// The style sheet of a button of `group` in the theme: every state's colours,
// with the same metrics in both themes.
QString settings_button_sheet(const QString& group, bool dark);

}  // namespace cvn
