// Which Studio kind each tool is, and the subtitle its welcome card and heading
// show. The kind selects the tool's palette and style rules.
#pragma once

#include <QString>

#include <array>

namespace cvn::ui {

struct StudioToolKind {
    const char* tool;  // the launcher's text, the Studio's display name
    const char* kind;
};

// Keyed by the tool's display name, in the order of the launchers.
inline constexpr std::array<StudioToolKind, 5> STUDIO_TOOL_KINDS{{
    {"Shiftly", "convert"},
    {"Folivo", "edit"},
    {"Pixory", "image"},
    {"Bundra", "zip"},
    {"Tallyo", "calc"},
}};

struct StudioSubtitle {
    const char* kind;
    const char* subtitle;
};

// Keyed by kind.
inline constexpr std::array<StudioSubtitle, 5> STUDIO_SUBTITLES{{
    {"convert", "Convert to PDF"},
    {"edit", "PDF Pages & Fill/Sign"},
    {"image", "Image Tools"},
    {"zip", "Archive Tools"},
    {"calc", "Calculator, Dates, Time & Currency"},
}};

// The kind of the tool called `tool`; empty for a name that is none.
QString studio_kind_of_tool(const QString& tool);
// The welcome subtitle of `kind`; empty for a kind that is none.
QString studio_subtitle(const QString& kind);

}  // namespace cvn::ui
